// The archive's file steps failing one at a time, as a full, removed or failing
// disk makes them fail: every failure reaches the caller as an IoError, and
// what the index says still matches what is on the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "ArchiveFixture.h"
#include "FileHelpers.h"
#include "ScriptedFiles.h"
#include "archive/ArchiveFiles.h"
#include "archive/JobArchive.h"

namespace velmaro::archive {
namespace {

using velmaro::testing::ScriptedFiles;
using velmaro::testing::TempLeftovers;

struct FaultyArchive {
    ArchiveFixture Fixture;
    ScriptedFiles Files;
    std::unique_ptr<JobArchive> Archive;

    explicit FaultyArchive(bool withRoot = false) : Fixture(withRoot) {
        Archive = JobArchive::Open(Fixture.Options, false, false, Files);
    }
    std::string NumberState(int seq) {
        return SqliteCli(Fixture.Db(),
                         "SELECT state FROM job_numbers WHERE week='2418' AND seq=" + std::to_string(seq));
    }
};

TEST(JobArchiveFileFaultsTest, RefusedOrFailedCreateJobLeavesNothingBehind) {
    {
        FaultyArchive a;
        const std::size_t before = a.Files.Ops().Calls.size();
        EXPECT_THROW(a.Archive->CreateJob("K7M-2418-0A", std::nullopt, "../../x"), InvalidDataError);
        EXPECT_EQ(a.Files.Ops().Calls.size(), before);  // refused before any file step
        EXPECT_FALSE(fs::exists(a.Fixture.Dir / "tampon"));
    }
    // Any file step failing: the folders made for the job go again, a week
    // folder that was there before stays.
    bool completed = false;
    for (int failAt = 1; !completed; ++failAt) {
        SCOPED_TRACE("failing file operation " + std::to_string(failAt));
        FaultyArchive a;
        a.Archive->CreateJob("K7M-2419-0B", std::nullopt, std::nullopt);
        for (const std::string no : {"K7M-2418-0A", "K7M-2419-0A"}) {
            a.Files.FailOpsCall(failAt);
            try {
                a.Archive->CreateJob(no, std::nullopt, std::nullopt);
                completed = true;
            } catch (const IoError&) {
                EXPECT_FALSE(a.Archive->Get(no));
            }
            a.Files.Ops().FailAt = 0;
        }
        if (!completed) {
            EXPECT_FALSE(fs::exists(a.Fixture.Buffer() / "2024/W18"));
            EXPECT_FALSE(fs::exists(a.Fixture.Buffer() / "2024/W19/K7M-2419-0A"));
            EXPECT_TRUE(fs::exists(a.Fixture.Buffer() / "2024/W19/K7M-2419-0B/tarif.json"));
        }
        ASSERT_LT(failAt, 40);
    }
    // A job folder that is already there belongs to someone: refused, not emptied.
    FaultyArchive a;
    velmaro::testing::WriteFile(a.Fixture.Buffer() / "2024/W18/K7M-2418-0C/not.txt", "x");
    EXPECT_THROW(a.Archive->CreateJob("K7M-2418-0C", std::nullopt, std::nullopt), InvalidOperationError);
    EXPECT_TRUE(fs::exists(a.Fixture.Buffer() / "2024/W18/K7M-2418-0C/not.txt"));
}

TEST(JobArchiveFileFaultsTest, CancelWhoseRecordCannotBeMarkedIsReportedAndKeepsTheJob) {
    FaultyArchive a;
    auto created = a.Archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
    a.Files.Fail = [](std::string_view step, const fs::path&) { return step == "RemoveTree"; };
    a.Files.FailOpsCall(1);  // and the record of the folder that stayed cannot be saved
    EXPECT_THROW(a.Archive->Cancel(created.Tarif, created.Folder, "vazgeçti"), IoError);
    // The job is kept in the index and on the disk alike; its number is not released.
    auto row = a.Archive->Get("K7M-2418-0A");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->State, "taslak");
    EXPECT_EQ(JobTarif::Load(created.Folder).Record.State, "taslak");
    EXPECT_EQ(a.NumberState(10), "AYRILDI");
    EXPECT_TRUE(TempLeftovers(created.Folder).empty());
    // With only the delete failing, the folder stays and says "iptal".
    auto record = JobTarif::Load(created.Folder).Record;
    a.Archive->Cancel(record, created.Folder, "vazgeçti");
    EXPECT_EQ(JobTarif::Load(created.Folder).Record.State, "iptal");
    EXPECT_FALSE(a.Archive->Get("K7M-2418-0A"));
    EXPECT_EQ(a.NumberState(10), "BOSALDI");
    // A repair does not bring it back.
    a.Files.Fail = nullptr;
    EXPECT_EQ(a.Archive->Repair().Imported, 1);
    EXPECT_EQ(a.Archive->Get("K7M-2418-0A")->State, "iptal");
    EXPECT_TRUE(a.Archive->PendingJobs().empty());
}

// After a failed renumbering the job is found under its old number, in its old
// folder, with its old record.
void ExpectUnchanged(FaultyArchive& a, const fs::path& folder, const std::string& record) {
    auto row = a.Archive->Get("K7M-2418-0A");
    ASSERT_TRUE(row);
    EXPECT_FALSE(a.Archive->Get("K7M-2419-0F"));
    EXPECT_EQ(a.Archive->FolderPath(*row), folder);
    EXPECT_EQ(velmaro::testing::ReadFile(folder / "tarif.json"), record);
    EXPECT_EQ(JobTarif::Load(folder).Check, JobTarif::Integrity::Ok);
    EXPECT_FALSE(fs::exists(a.Fixture.Buffer() / "2024/W19/K7M-2419-0F"));
    EXPECT_TRUE(TempLeftovers(a.Fixture.Buffer()).empty());
}

TEST(JobArchiveFileFaultsTest, RenumberFailingAtAnyFileStepChangesNothing) {
    for (const char* step : {"CreateFolders", "MoveNoReplace"}) {
        SCOPED_TRACE(step);
        FaultyArchive a;
        auto created = a.Archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
        const std::string before = velmaro::testing::ReadFile(created.Folder / "tarif.json");
        a.Files.Fail = [&](std::string_view name, const fs::path&) { return name == step; };
        EXPECT_THROW(a.Archive->Renumber("K7M-2418-0A", "K7M-2419-0F", "çakışma"), IoError);
        a.Files.Fail = nullptr;
        ExpectUnchanged(a, created.Folder, before);
    }
    // Saving the record and its side file in the moved folder, call by call.
    bool completed = false;
    for (int failAt = 1; !completed; ++failAt) {
        SCOPED_TRACE("failing file operation " + std::to_string(failAt));
        FaultyArchive a;
        auto created = a.Archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
        const std::string before = velmaro::testing::ReadFile(created.Folder / "tarif.json");
        a.Files.FailOpsCall(failAt);
        try {
            a.Archive->Renumber("K7M-2418-0A", "K7M-2419-0F", "çakışma");
            completed = true;
        } catch (const IoError&) {
            a.Files.Ops().FailAt = 0;
            ExpectUnchanged(a, created.Folder, before);
        }
        ASSERT_LT(failAt, 40);
    }
}

// Putting a damaged index aside needs a free folder name. A name that cannot be
// checked (a path too long for the system, a folder that cannot be looked into)
// is an IoError, not a name taken, which would search for a free one for ever;
// the damaged file stays where it was until an open that can check the name.
TEST(JobArchiveFileFaultsTest, QuarantineThatCannotCheckItsFolderNameIsAnIoError) {
    ArchiveFixture f;
    const std::string garbage(8192, 'x');
    velmaro::testing::WriteFile(f.Db(), garbage);
    ScriptedFiles files;
    files.Fail = [](std::string_view step, const fs::path& path) {
        return step == "Taken" && path.filename().string().starts_with("bozuk-");
    };
    EXPECT_THROW(JobArchive::Open(f.Options, false, false, files), IoError);
    EXPECT_EQ(velmaro::testing::ReadFile(f.Db()), garbage);
    files.Fail = nullptr;
    EXPECT_TRUE(JobArchive::Open(f.Options, false, false, files)->NeedsRepair());
}

TEST(JobArchiveFileFaultsTest, DailyBackupFailingAtAnyStepIsAnIoErrorAndLeavesNoHalfFile) {
    bool completed = false;
    for (int failAt = 1; !completed; ++failAt) {
        SCOPED_TRACE("failing file operation " + std::to_string(failAt));
        FaultyArchive a(true);
        a.Archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
        const fs::path backups = a.Fixture.Dir / "dizin" / "yedek";
        a.Files.FailOpsCall(failAt);
        try {
            a.Archive->DailyBackup(CivilDate{2024, 5, 2});
            completed = a.Files.Ops().Calls.size() < static_cast<std::size_t>(a.Files.Ops().FailAt);
        } catch (const IoError&) {
        }
        a.Files.Ops().FailAt = 0;
        if (fs::exists(backups)) {
            EXPECT_TRUE(TempLeftovers(backups).empty());
        }
        // The day's backup is either whole or not there, and a retry makes it.
        auto again = a.Archive->DailyBackup(CivilDate{2024, 5, 2});
        const fs::path file = backups / "velmaro-20240502.db";
        EXPECT_EQ(SqliteCli(file, "pragma quick_check"), "ok");
        EXPECT_EQ(SqliteCli(file, "SELECT job_no FROM jobs"), "K7M-2418-0A");
        if (again) {
            EXPECT_EQ(*again, file);
        }
        ASSERT_LT(failAt, 40);
    }
    // The steps of the seam fail the same way.
    for (const char* step : {"CreateFolders", "SyncFile"}) {
        SCOPED_TRACE(step);
        FaultyArchive a;
        a.Files.Fail = [&](std::string_view name, const fs::path&) { return name == step; };
        EXPECT_THROW(a.Archive->DailyBackup(CivilDate{2024, 5, 2}), IoError);
        a.Files.Fail = nullptr;
        EXPECT_TRUE(a.Archive->DailyBackup(CivilDate{2024, 5, 2}));
    }
}

}  // namespace
}  // namespace velmaro::archive
