/*
 * Gives a job a new number and checks the three places that have to agree afterwards: the folder
 * on disk, the record inside it and the index row. A local folder moves to the new name, while a
 * copy in the archive tree keeps its old one, so the row's folder and its job number may differ.
 * The refusal cases compare the index, and the folder or its record, before and after the call,
 * because a renumbering that cannot be finished must leave the job under its former number.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ArchiveFixture.h"
#include "archive/JobArchive.h"

namespace velmaro::archive {
namespace {

TEST(JobArchiveRenumberTest, MovesTheLocalFolderAndKeepsHistoryAndOldNumber) {
    ArchiveFixture f;
    auto archive = f.Open();
    auto created = archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
    created.Tarif.Customer = "Ayşe";
    // The update adds a second event, so that the renumbering becomes the third and the order of
    // the history can be checked below.
    archive->Update(created.Tarif, created.Folder, "islendi", "işlendi");
    fs::path moved = archive->Renumber("K7M-2418-0A", "K7M-2418-0F", "çakışma");
    EXPECT_EQ(moved, f.Buffer() / "2024/W18/K7M-2418-0F");
    EXPECT_FALSE(fs::exists(created.Folder));
    auto record = JobTarif::Load(moved).Record;
    EXPECT_EQ(record.JobNo, "K7M-2418-0F");
    EXPECT_EQ(record.OldJobNos, std::vector<std::string>{"K7M-2418-0A"});
    EXPECT_FALSE(archive->Get("K7M-2418-0A"));
    auto row = archive->Get("K7M-2418-0F");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Folder, "2024/W18/K7M-2418-0F");
    EXPECT_EQ(row->Location, "yerel");
    EXPECT_EQ(SqliteCli(f.Db(), "SELECT aliases FROM jobs"), "K7M-2418-0A");
    auto events = archive->Events("K7M-2418-0F", 10);
    // Events come newest first: 0 is the renumbering, 1 the update, 2 the opening of the job.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].Detail, "iş no değişti: K7M-2418-0A → K7M-2418-0F");
    EXPECT_EQ(events[2].Detail, "iş açıldı");
    // The old number has to keep finding the job in full, in lower case with spaces, and without
    // its prefix; "ayse" shows that the customer Ayşe is found without the Turkish letter.
    for (const std::string typed : {"K7M-2418-0A", "k7m 2418 0a", "24180a", "K7M-2418-0F", "ayse"}) {
        ArchiveQuery query;
        query.Text = typed;
        auto found = archive->Search(query);
        ASSERT_EQ(found.size(), 1u) << typed;
        EXPECT_EQ(found[0].JobNo, "K7M-2418-0F") << typed;
    }
    // One row means that the search entry was replaced; a second one would be a leftover of the
    // old number.
    EXPECT_EQ(SqliteCli(f.Db(), "SELECT count(*) FROM jobs_fts"), "1");
}

TEST(JobArchiveRenumberTest, ArchiveCopyKeepsItsFolderThroughLaterChanges) {
    ArchiveFixture f(true);
    auto archive = f.Open();
    ASSERT_TRUE(archive->ArchiveAvailable());
    JobTarif tarif;
    tarif.JobNo = "K7M-2418-0A";
    tarif.AddEvent("basildi", "basıldı");
    const fs::path folder = f.ArchiveBase() / "2024/W18/K7M-2418-0A";
    fs::create_directories(folder);
    archive->Index(tarif, "2024/W18/K7M-2418-0A", "arsiv", JobTarif::Save(tarif, folder), "arşivden");

    EXPECT_EQ(archive->Renumber("K7M-2418-0A", "K7M-2418-0F", "çakışma"), folder);  // stays under its old name
    // Two rounds are needed because adding an event writes the record and its row again. If that
    // write derived the folder from the new number, the row would name 0F and the second round
    // would fail.
    for (const std::string detail : {"not 1", "not 2"}) {
        auto row = archive->Get("K7M-2418-0F");
        ASSERT_TRUE(row);
        EXPECT_EQ(row->Folder, "2024/W18/K7M-2418-0A");
        ASSERT_EQ(archive->FolderPath(*row), folder);
        archive->AddEvent(*row, detail);
    }
    auto row = archive->Get("K7M-2418-0F");
    EXPECT_EQ(row->Folder, "2024/W18/K7M-2418-0A");
    EXPECT_EQ(row->Location, "arsiv");
    EXPECT_EQ(JobTarif::Load(folder).Record.History.back().Detail, "not 2");
}

TEST(JobArchiveRenumberTest, ExistingTargetFolderChangesNothing) {
    ArchiveFixture f;
    auto archive = f.Open();
    auto created = archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
    fs::create_directories(f.Buffer() / "2024/W18/K7M-2418-0F");  // even an empty folder is in the way
    const std::string before = SqliteCli(f.Db(), "SELECT job_no || folder || tarif_sha FROM jobs");
    EXPECT_THROW(archive->Renumber("K7M-2418-0A", "K7M-2418-0F", "çakışma"), IoError);
    EXPECT_EQ(SqliteCli(f.Db(), "SELECT job_no || folder || tarif_sha FROM jobs"), before);
    EXPECT_TRUE(fs::exists(created.Folder / "tarif.json"));
    EXPECT_EQ(JobTarif::Load(created.Folder).Record.JobNo, "K7M-2418-0A");
}

TEST(JobArchiveRenumberTest, NumberThatTheIndexHoldsForAnotherJobChangesNothing) {
    ArchiveFixture f(true);
    auto archive = f.Open();
    auto created = archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
    // Job 0F is known only through its archive copy, so no local folder is in the way.
    JobTarif other;
    other.JobNo = "K7M-2418-0F";
    other.Customer = "Başka Müşteri";
    other.AddEvent("basildi", "basıldı");
    archive->Index(other, "2024/W18/K7M-2418-0F", "arsiv", std::string(64, 'a'), "arşivden");
    const std::string before =
        SqliteCli(f.Db(), "SELECT group_concat(job_no || folder || location || tarif_sha) FROM jobs");
    // A number taken in the index gives a different error from a folder in the way, which is an
    // IoError.
    EXPECT_THROW(archive->Renumber("K7M-2418-0A", "K7M-2418-0F", "çakışma"), InvalidOperationError);
    EXPECT_EQ(SqliteCli(f.Db(), "SELECT group_concat(job_no || folder || location || tarif_sha) FROM jobs"), before);
    EXPECT_EQ(archive->Get("K7M-2418-0F")->Customer, "Başka Müşteri");
    EXPECT_EQ(JobTarif::Load(created.Folder).Record.JobNo, "K7M-2418-0A");
    EXPECT_FALSE(fs::exists(f.Buffer() / "2024/W18/K7M-2418-0F"));
}

TEST(JobArchiveRenumberTest, RefusesUnknownJobsAndUnusableNumbers) {
    ArchiveFixture f;
    auto archive = f.Open();
    EXPECT_THROW(archive->Renumber("K7M-2418-0A", "K7M-2418-0F", "x"), NotFoundError);
    auto created = archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
    // The number becomes a folder name, so one with path parts is refused before anything moves.
    EXPECT_THROW(archive->Renumber("K7M-2418-0A", "../../K7M-2418-0F", "x"), InvalidDataError);
    EXPECT_TRUE(fs::exists(created.Folder / "tarif.json"));
    EXPECT_TRUE(archive->Get("K7M-2418-0A"));
}

}  // namespace
}  // namespace velmaro::archive
