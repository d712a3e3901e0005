/*
 * Rebuilds the index from the job folders on disk and checks what ends up in it, then covers the
 * smaller ways a folder gets in: the rescan and the announced folder. SaveJob and SaveEditedJob
 * put good and damaged records into the local or the archive tree, and the tests compare reports,
 * rows and the raw database with them. Interrupted rebuilds come from FailingArchiveFiles, which
 * throws at a chosen file step, and from killing a forked child. Both serve one rule: an index
 * that is not complete must say that it needs a repair. The daily backup is tested at the end.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ArchiveFixture.h"
#include "archive/JobArchive.h"

namespace velmaro::archive {
namespace {

// Saves a record into a tree the way the job service would have.
fs::path SaveJob(const fs::path& base, const std::string& no, const std::string& state = "basildi",
                 std::optional<std::string> parent = std::nullopt) {
    JobTarif tarif;
    tarif.JobNo = no;
    tarif.ParentJobNo = std::move(parent);
    tarif.Customer = "Müşteri " + no;
    // The state of the last event becomes the state of the record. A saved job therefore has two
    // events, the opening and the one the caller chose, which is why the rebuild test expects 2
    // for job 0A.
    tarif.AddEvent("taslak", "iş açıldı");
    tarif.AddEvent(state, "durum");
    // The folder comes from the record itself, so both name the same job: K7M-2418-0A lands in
    // 2024/W18/K7M-2418-0A. Tests that need a disagreement rename the folder afterwards.
    fs::path folder = base / JobArchive::RelFolder(tarif);
    fs::create_directories(folder);
    JobTarif::Save(tarif, folder);
    return folder;
}

// A record file whose bytes are edited after a valid save.
fs::path SaveEditedJob(const fs::path& base, const std::string& folderName, const std::string& pattern,
                       const std::string& replacement) {
    fs::path folder = SaveJob(base, folderName);
    // Only the first match is replaced, so a pattern that also fits later text leaves that text
    // alone.
    std::string bytes = std::regex_replace(ReadFile(folder / "tarif.json"), std::regex(pattern), replacement,
                                           std::regex_constants::format_first_only);
    WriteFile(folder / "tarif.json", bytes);
    // The saved hash belongs to the bytes before the edit. Without it, the content is what the
    // reader has to refuse, not a stale hash.
    fs::remove(folder / "tarif.json.sha256");
    return folder;
}

TEST(JobArchiveRepairTest, RebuildsFromBothTreesAndListsWhatItCannotRead) {
    ArchiveFixture f(true);
    auto archive = f.Open();
    ASSERT_TRUE(archive->ArchiveAvailable());
    // Neither the boundary nor the reservation below is written in a job folder. The boundary must
    // still survive the rebuild, while the reservation must not.
    archive->SetBoundary(*DateTimeOffset::Parse("2024-05-02T10:00:00+03:00"), "IMG_0042.JPG", "kart");
    archive->ReserveExact("2418", 30);  // reserved, never got a folder
    SaveJob(f.Buffer(), "K7M-2418-0A");
    SaveJob(f.ArchiveBase(), "K7M-2418-0A", "taslak");  // same job in the archive: the local copy wins
    fs::remove(SaveJob(f.Buffer(), "K7M-2418-0B", "islendi") / "tarif.json.sha256");
    WriteFile(SaveJob(f.Buffer(), "K7M-2418-0C", "iptal") / "tarif.json.sha256",
              std::string(64, '0') + "  tarif.json\n");
    SaveJob(f.Buffer(), "K7M-2418-0A-2", "basildi", "K7M-2418-0A");
    SaveJob(f.ArchiveBase(), "K7M-2418-0D");
    // The pattern spans line breaks, which a dot would not, so the whole record is replaced by
    // text that is not JSON.
    SaveEditedJob(f.ArchiveBase(), "K7M-2418-0E", "^[\\s\\S]*$", "bu bir json değil");
    SaveEditedJob(f.Buffer(), "K7M-2418-0F", "\"created\": \"[^\"]*\"", "\"created\": null");
    SaveEditedJob(f.Buffer(), "K7M-2418-0G", "\"job_no\": \"[^\"]*\"", "\"job_no\": \"../../../kurban\"");
    SaveEditedJob(f.Buffer(), "K7M-2418-0H", "velmaro.is-tarif", "velmaro.tarif");
    fs::create_directories(f.Buffer() / "2024/W18/bos-klasor");

    auto report = archive->Repair();
    // Seven local folders (0A, 0B, 0C, 0A-2, 0F, 0G, 0H) and two from the archive (0D, 0E) make 9.
    // The empty bos-klasor is not counted.
    EXPECT_EQ(report.Folders, 9);  // the archive's copy of 0A is not visited
    EXPECT_EQ(report.Imported, 5);
    // A missing or wrong hash is counted but does not keep a job out: 0B and 0C are among the five
    // imported. The edited folders have no hash file either, yet they count as unreadable only, so
    // this stays at 1.
    EXPECT_EQ(report.ShaMissing, 1);
    EXPECT_EQ(report.ShaMismatch, 1);
    ASSERT_EQ(report.Unreadable.size(), 4u);
    // The local tree is read first, so 0E from the archive comes last although its name sorts
    // before the others.
    const std::vector<std::string> unreadable = {
        "2024/W18/K7M-2418-0F: ", "2024/W18/K7M-2418-0G: ", "2024/W18/K7M-2418-0H: ", "2024/W18/K7M-2418-0E: "};
    for (std::size_t i = 0; i < unreadable.size(); ++i) {
        EXPECT_TRUE(report.Unreadable[i].starts_with(unreadable[i])) << report.Unreadable[i];
        // Something must follow the folder name, namely the reason it could not be read.
        EXPECT_GT(report.Unreadable[i].size(), unreadable[i].size());
    }
    ASSERT_TRUE(report.OldDbMovedTo);
    EXPECT_TRUE(fs::exists(fs::path(*report.OldDbMovedTo) / "velmaro.db"));
    // The record in 0G carries a job number that climbs out of the tree; it must not be used as a
    // path.
    EXPECT_FALSE(fs::exists(f.Dir / "kurban"));

    EXPECT_FALSE(archive->NeedsRepair());
    EXPECT_EQ(archive->Report().QuickCheck, "ok");
    EXPECT_EQ(archive->Count(), 5);
    EXPECT_EQ(archive->Get("K7M-2418-0A")->Location, "yerel");
    // The archive's copy of 0A says "taslak", so this state proves that the row came from the
    // local record.
    EXPECT_EQ(archive->Get("K7M-2418-0A")->State, "basildi");
    EXPECT_EQ(archive->Get("K7M-2418-0D")->Location, "arsiv");
    EXPECT_EQ(archive->Events("K7M-2418-0A", 10).size(), 2u);
    // Numbers: only records without a parent, cancelled ones kept reserved;
    // the reservation without a folder is gone.
    EXPECT_EQ(SqliteCli(f.Db(), "SELECT group_concat(seq || ':' || state, ' ') FROM "
                                "(SELECT * FROM job_numbers ORDER BY seq)"),
              "10:KAYDEDILDI 11:AYRILDI 12:AYRILDI 13:KAYDEDILDI");
    // The highest number kept is 13, so the next is 14; the dropped reservation of 30 no longer
    // counts.
    EXPECT_EQ(archive->Reserve(*DateTimeOffset::Parse("2024-05-02T10:00:00+03:00")).Seq, 14);
    auto boundary = archive->GetBoundary("kart");
    ASSERT_TRUE(boundary);
    EXPECT_EQ(boundary->second, "IMG_0042.JPG");
    // Closing and opening again shows that the finished state is read from disk and not just
    // remembered by the object.
    archive.reset();
    EXPECT_FALSE(f.Open()->NeedsRepair());
}

TEST(JobArchiveRepairTest, RebuildTakesOnlyFoldersInsideTheTreeWhoseRecordNamesThem) {
    ArchiveFixture f(true);
    auto archive = f.Open();
    ASSERT_TRUE(archive->ArchiveAvailable());
    SaveJob(f.Buffer(), "K7M-2418-01");
    // A record of job 01 copied into another job's folder must not take over 01's row.
    fs::rename(SaveJob(f.ArchiveBase(), "K7M-2418-01", "taslak"), f.ArchiveBase() / "2024/W18/K7M-2418-05");
    // A job folder that is a link out of the archive.
    SaveJob(f.Dir / "disari", "K7M-2418-06");
    fs::create_directory_symlink(f.Dir / "disari/2024/W18/K7M-2418-06", f.ArchiveBase() / "2024/W18/K7M-2418-06");
    // A job renumbered in the archive keeps its folder under the former number.
    JobTarif renumbered;
    renumbered.JobNo = "K7M-2418-08";
    renumbered.OldJobNos = {"K7M-2418-07"};
    renumbered.AddEvent("basildi", "basıldı");
    fs::create_directories(f.ArchiveBase() / "2024/W18/K7M-2418-07");
    JobTarif::Save(renumbered, f.ArchiveBase() / "2024/W18/K7M-2418-07");

    auto report = archive->Repair();
    // The two are the local 01 and the renumbered 08. The latter is accepted in folder 07 because
    // its record lists 07 as a former number; folder 05 has no such link to the record of 01.
    EXPECT_EQ(report.Imported, 2);
    ASSERT_EQ(report.Unreadable.size(), 2u);
    EXPECT_TRUE(report.Unreadable[0].starts_with("2024/W18/K7M-2418-05: ")) << report.Unreadable[0];
    EXPECT_TRUE(report.Unreadable[1].starts_with("2024/W18/K7M-2418-06: ")) << report.Unreadable[1];
    auto own = archive->Get("K7M-2418-01");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->Folder, "2024/W18/K7M-2418-01");
    EXPECT_EQ(own->Location, "yerel");
    EXPECT_EQ(own->State, "basildi");
    EXPECT_FALSE(archive->Get("K7M-2418-06"));
    EXPECT_EQ(archive->Get("K7M-2418-08")->Folder, "2024/W18/K7M-2418-07");

    // The rescan applies the same rules.
    archive->DeleteJob(*own, "test");
    // With the row of 01 gone, nothing in the index stands in the way of the record of 01 in
    // folder 05. It is the disagreement between folder and record that must keep it out.
    EXPECT_EQ(archive->Rescan(), 0);
    EXPECT_FALSE(archive->Get("K7M-2418-01"));
}

// The housekeeping file steps with one of them failing, as a full or failing
// disk would make it.
class FailingArchiveFiles : public ArchiveFiles {
public:
    explicit FailingArchiveFiles(int failAt) : failAt_(failAt) {}
    // Step runs before the real operation, so a failing step throws with nothing done on disk.
    void CreateFolders(const fs::path& folder) override { Step(), ArchiveFiles::CreateFolders(folder); }
    void MoveNoReplace(const fs::path& from, const fs::path& to) override {
        Step(), ArchiveFiles::MoveNoReplace(from, to);
    }
    void WriteText(const fs::path& file, std::string_view text) override {
        Step(), ArchiveFiles::WriteText(file, text);
    }
    bool Remove(const fs::path& file) override { return Step(), ArchiveFiles::Remove(file); }
    // Tells whether the chosen step was reached at all, even if the archive caught the error
    // itself and went on.
    bool Failed() const { return calls_ >= failAt_; }

private:
    void Step() {
        // Only the call with exactly this number fails. Later calls succeed, so the same object
        // can be used for another attempt.
        if (++calls_ == failAt_) throw IoError("enjekte edilen hata");
    }
    int failAt_;
    int calls_ = 0;
};

TEST(JobArchiveRepairTest, RepairFailingAtAnyFileStepIsFinishedAtTheNextOpen) {
    ArchiveFixture f;
    for (const std::string no : {"K7M-2418-01", "K7M-2418-02", "K7M-2418-03"})
        SaveJob(f.Buffer(), no);
    { f.Open()->Repair(); }
    bool completed = false;
    // Each round fails one step later than the one before, on the same folders, and the loop ends
    // with the first round that runs out of steps before reaching the failure.
    for (int failAt = 1; !completed; ++failAt) {
        SCOPED_TRACE("failing step " + std::to_string(failAt));
        {
            // Declared before the archive and therefore destroyed after it, so the archive does
            // not outlive the file steps it was given.
            FailingArchiveFiles files(failAt);
            std::unique_ptr<JobArchive> archive;
            try {
                archive = JobArchive::Open(f.Options, false, false, files);
                // A second connection keeps the -wal and -shm files in place.
                auto other = f.Open();
                archive->Repair();
                // A repair that returns normally is not enough, since it may have swallowed the
                // injected error; the round counts as complete only if no step failed.
                completed = !files.Failed();
            } catch (const IoError&) {
            }
        }
        // Either the failure came before anything changed, or the index knows
        // that it must be rebuilt.
        auto reopened = f.Open();
        // Three rows without a request for repair are fine, and so is a request with any number of
        // rows. Two rows that pass for a complete index are not.
        EXPECT_TRUE(reopened->NeedsRepair() || reopened->Count() == 3);
        if (reopened->NeedsRepair()) {
            reopened->Repair();
        }
        EXPECT_FALSE(reopened->NeedsRepair());
        EXPECT_EQ(reopened->Count(), 3);
        // Stops the loop if a repair never gets through without meeting the failing step.
        ASSERT_LT(failAt, 20);
    }
}

TEST(JobArchiveRepairTest, RepairFailingAfterClosingKeepsTheArchiveUsableForAnotherRepair) {
    ArchiveFixture f;
    for (const std::string no : {"K7M-2418-01", "K7M-2418-02", "K7M-2418-03"})
        SaveJob(f.Buffer(), no);
    FailingArchiveFiles files(3);  // folders made and mark written; the folder for the old files cannot be made
    auto archive = JobArchive::Open(f.Options, false, false, files);
    EXPECT_THROW(archive->Repair(), IoError);
    // This has to be answered without the database, because the connection is already closed.
    EXPECT_TRUE(archive->NeedsRepair());
    // The connection is gone: index calls fail as errors instead of touching a closed handle.
    EXPECT_THROW(archive->Count(), SqliteError);
    ArchiveQuery query;
    query.Text = "K7M";
    EXPECT_THROW(archive->Search(query), SqliteError);
    EXPECT_THROW(archive->Reserve(), SqliteError);
    // The check reports its failure as text, unlike the calls above, which throw.
    EXPECT_EQ(archive->QuickCheck().rfind("hata: ", 0), 0u);
    // The step counter is already past 3, so the same file steps now let the repair through, and
    // it has to open the database again by itself.
    archive->Repair();
    EXPECT_FALSE(archive->NeedsRepair());
    EXPECT_EQ(archive->Count(), 3);
}

TEST(JobArchiveRepairTest, KilledRebuildNeverLeavesAnIndexThatLooksComplete) {
    ArchiveFixture f;
    const int jobs = 60;
    for (int i = 1; i <= jobs; ++i)
        SaveJob(f.Buffer(), JobNumber{"K7M", "2418", i}.ToString());
    { f.Open()->Repair(); }
    // The mark shows from outside that a rebuild is under way, which lets the parent time its kill
    // from that moment and not from the fork.
    const fs::path mark = f.Dir / "dizin" / std::string(JobArchive::RebuildMarkName);
    // The delays spread the kill over different moments of the rebuild, from right after the mark
    // to a time when it may be finished.
    for (int delayMs : {0, 1, 2, 5, 10, 20, 40}) {
        SCOPED_TRACE("kill after " + std::to_string(delayMs) + " ms");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                JobArchive::Open(f.Options, false, false)->Repair();
            } catch (...) {
            }
            // Leaves the child at once, without running destructors or exit handlers on its copy
            // of the test's state, and keeps it from going on with the tests.
            _exit(0);
        }
        while (!fs::exists(mark)) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) break;  // it finished before we saw the mark
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        auto archive = f.Open();
        // If the kill left 37 of the 60 rows, say, the archive must ask for a repair; without that
        // request only the full 60 will do.
        EXPECT_TRUE(archive->NeedsRepair() || archive->Count() == jobs) << archive->Count();
        if (archive->NeedsRepair()) archive->Repair();
        EXPECT_EQ(archive->Count(), jobs);
    }
}

TEST(JobArchiveRepairTest, RescanAddsOnlyArchiveJobsTheIndexLacks) {
    ArchiveFixture f(true);
    {
        auto archive = f.Open();
        archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
    }
    SaveJob(f.ArchiveBase(), "K7M-2418-0A", "taslak");
    SaveJob(f.ArchiveBase(), "K7M-2418-0B");
    SaveEditedJob(f.ArchiveBase(), "K7M-2418-0C", "\"job_no\": \"[^\"]*\"", "\"job_no\": \"../x\"");
    // This open runs the rescan itself, and its report holds the number of jobs added. That is 1
    // for 0B: 0A already has a local row, and the record of 0C has an unusable number.
    auto archive = f.Open(false, true);
    EXPECT_EQ(archive->Report().Rescanned, 1);
    EXPECT_EQ(archive->Get("K7M-2418-0A")->Location, "yerel");
    EXPECT_EQ(archive->Get("K7M-2418-0B")->Location, "arsiv");
    EXPECT_EQ(archive->Events("K7M-2418-0B", 1)[0].Detail, "arşiv taramasıyla dizine eklendi");
    // A stopped rescan leaves the folders it has not visited for the next one.
    SaveJob(f.ArchiveBase(), "K7M-2418-0D");
    std::stop_source stopped;
    // The stop is requested before the rescan starts, so it must return without adding 0D, and the
    // next full run picks it up.
    stopped.request_stop();
    EXPECT_EQ(archive->Rescan(stopped.get_token()), 0);
    EXPECT_FALSE(archive->Get("K7M-2418-0D"));
    EXPECT_EQ(archive->Rescan(), 1);
    // With the root folder renamed, as if its disk had been taken out, the rescan has to come back
    // with 0 instead of throwing.
    fs::rename(f.Dir / "kok", f.Dir / "kok-cikarildi");
    EXPECT_EQ(archive->Rescan(), 0);
}

TEST(JobArchiveRepairTest, TryIndexFolderTakesOnlyWellFormedFoldersInsideTheArchive) {
    ArchiveFixture f(true);
    auto archive = f.Open();
    auto local = archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
    SaveJob(f.ArchiveBase(), "K7M-2418-0A");
    // Has a local row but no folder in the archive tree. The expected NotIndexed shows that
    // HeldLocally also needs the archive copy to be there.
    archive->CreateJob("K7M-2418-0G", std::nullopt, std::nullopt);  // not in the archive yet
    SaveJob(f.ArchiveBase(), "K7M-2418-0B");
    fs::path other = SaveJob(f.ArchiveBase(), "K7M-2418-0C");
    fs::rename(other, f.ArchiveBase() / "2024/W18/K7M-2418-0D");  // folder name and record disagree
    fs::create_directories(f.ArchiveBase() / "2024/W18/K7M-2418-0E");
    SaveJob(f.Dir / "disari", "K7M-2418-0F");
    fs::create_directory_symlink(f.Dir / "disari/2024/W18/K7M-2418-0F", f.ArchiveBase() / "2024/W18/K7M-2418-0F");
    using enum AnnouncedFolder;
    struct Case {
        std::string Rel;
        AnnouncedFolder Result;
    };
    const std::vector<Case> cases = {
        {"../x", NotIndexed},
        {"/etc", NotIndexed},
        {"2024/W18/../../../disari/2024/W18/K7M-2418-0F", NotIndexed},
        {"2024\\W18\\K7M-2418-0B", NotIndexed},
        {"2024/W18/K7M-2418-0E", NotIndexed},  // no record
        {"2024/W18/K7M-2418-0D", NotIndexed},  // the record names another job
        {"2024/W18/K7M-2418-0F", NotIndexed},  // a link out of the archive
        {"2024/W18/K7M-2418-0B", Indexed},
        {"2024/W18/K7M-2418-0A", HeldLocally},  // nothing changes
        {"2024/W18/K7M-2418-0G", NotIndexed},   // only the local copy so far
    };
    for (const auto& c : cases) {
        EXPECT_EQ(archive->TryIndexFolder(c.Rel), c.Result) << c.Rel;
    }
    EXPECT_EQ(archive->Get("K7M-2418-0B")->Location, "arsiv");
    EXPECT_EQ(archive->Events("K7M-2418-0B", 1)[0].Detail, "iç ağ duyurusuyla dizine eklendi");
    EXPECT_EQ(archive->Get("K7M-2418-0A")->Location, "yerel");
    // The archive copy of 0A says "basildi", so "taslak" shows that the announcement did not
    // overwrite the local row.
    EXPECT_EQ(archive->Get("K7M-2418-0A")->State, "taslak");
    // The record of 0C stands in folder 0D; neither name may get it into the index by way of the
    // announcement.
    EXPECT_FALSE(archive->Get("K7M-2418-0C"));
    EXPECT_FALSE(archive->Get("K7M-2418-0F"));
}

TEST(JobArchiveRepairTest, DailyBackupKeepsSevenDaysAndACopyInTheArchive) {
    ArchiveFixture f(true);
    auto archive = f.Open();
    archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
    const fs::path backups = f.Dir / "dizin" / "yedek";
    // A damaged leftover of a crashed backup must not block the day.
    WriteFile(backups / "velmaro-20240501.db.~vl", "yarım kalmış");
    WriteFile(backups / "velmaro-eski.db", "başka dosya");
    for (int day = 1; day <= 8; ++day) {
        auto file = archive->DailyBackup(CivilDate{2024, 5, day});
        ASSERT_TRUE(file) << day;
        EXPECT_EQ(file->filename().string(), "velmaro-2024050" + std::to_string(day) + ".db");
    }
    // The file for the 8th exists already, so the second call returns nothing.
    EXPECT_FALSE(archive->DailyBackup(CivilDate{2024, 5, 8}));  // one per day
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(backups))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    // Eight backups were made and the one of the 1st is gone, leaving the 2nd to the 8th. The
    // leftover of the 1st is gone too, while velmaro-eski.db stays because its name carries no
    // date.
    EXPECT_EQ(names, (std::vector<std::string>{"velmaro-20240502.db", "velmaro-20240503.db", "velmaro-20240504.db",
                                               "velmaro-20240505.db", "velmaro-20240506.db", "velmaro-20240507.db",
                                               "velmaro-20240508.db", "velmaro-eski.db"}));
    const fs::path copy = backups / "velmaro-20240508.db";
    EXPECT_EQ(SqliteCli(copy, "pragma quick_check"), "ok");
    // In this mode the copy does not depend on a -wal file beside it, so it can be moved or
    // restored as a single file.
    EXPECT_EQ(SqliteCli(copy, "pragma journal_mode"), "delete");
    EXPECT_EQ(SqliteCli(copy, "SELECT job_no FROM jobs"), "K7M-2418-0A");
    bool archived = false;
    for (const auto& entry : fs::recursive_directory_iterator(f.ArchiveBase() / "_dizin-yedek")) {
        if (entry.path().filename() == "velmaro-son.db") {
            archived = true;
            // Equal bytes with the copy of the 8th show that the archive holds the latest day and
            // not the first one written.
            EXPECT_EQ(ReadFile(entry.path()), ReadFile(copy));
        }
    }
    EXPECT_TRUE(archived);
}

}  // namespace
}  // namespace velmaro::archive
