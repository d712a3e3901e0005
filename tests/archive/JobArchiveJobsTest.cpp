/*
 * Drives the archive through the life of a job on real folders and a real index: creating,
 * updating, cancelling, deleting, delivering and listing. A typical test builds an ArchiveFixture,
 * opens a JobArchive on it and compares what must agree: the row from Get, the files in the trees,
 * and table contents read past the archive with SqliteCli. The record and folder returned by
 * CreateJob feed Update and Cancel, while deletes, events and deliveries start from a row. A
 * fixture built with true also has an archive root, which tests fill by hand with CopyJob or take
 * away by renaming.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ArchiveFixture.h"
#include "archive/AtomicFile.h"
#include "archive/JobArchive.h"

namespace velmaro::archive {
namespace {

// Only the parent is created, so the recursive copy makes the job folder itself. The source stays,
// which lets a test have a job in both trees at once; a test that wants a move removes the source
// afterwards.
void CopyJob(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy(from, to, fs::copy_options::recursive);
}

TEST(JobArchiveJobsTest, CreateJobWritesFolderRecordRowEventAndNumber) {
    ArchiveFixture f;
    auto archive = f.Open();
    auto created = archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
    // The number alone decides the path: 2418 is year 24, week 18, which gives 2024/W18.
    const fs::path folder = f.Buffer() / "2024/W18/K7M-2418-0A";
    EXPECT_EQ(created.Folder, folder);
    EXPECT_TRUE(fs::exists(folder / "tarif.json"));
    EXPECT_TRUE(fs::exists(folder / "tarif.json.sha256"));
    auto row = archive->Get("K7M-2418-0A");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->State, "taslak");
    EXPECT_EQ(row->Location, "yerel");
    EXPECT_EQ(row->Folder, "2024/W18/K7M-2418-0A");
    auto events = archive->Events("K7M-2418-0A", 10);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Detail, "iş açıldı");
    // Nothing was reserved beforehand, so CreateJob itself enters the number. The sequence is
    // written in base 36, which makes 0A sequence 10.
    EXPECT_EQ(SqliteCli(f.Db(), "SELECT week || ' ' || seq || ' ' || state FROM job_numbers"), "2418 10 AYRILDI");
    EXPECT_EQ(archive->FolderPath(*row), folder);
}

TEST(JobArchiveJobsTest, NumberStateFollowsTheJobAndFamilyMembersLeaveItAlone) {
    ArchiveFixture f;
    auto archive = f.Open();
    auto family = archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
    // The member carries the suffix -2 and names its family as the third argument. It shares
    // sequence 10 with the family job, so only one row in job_numbers stands for both.
    auto member = archive->CreateJob("K7M-2418-0A-2", std::nullopt, "K7M-2418-0A");
    auto state = [&] { return SqliteCli(f.Db(), "SELECT state FROM job_numbers WHERE week='2418' AND seq=10"); };
    archive->Update(member.Tarif, member.Folder, "basildi", "basıldı");
    EXPECT_EQ(state(), "AYRILDI");
    // If cancelling a member released the sequence, Reserve could hand out 10 while the family job
    // still uses it.
    archive->Cancel(member.Tarif, member.Folder, "vazgeçti");
    EXPECT_EQ(state(), "AYRILDI");
    archive->Update(family.Tarif, family.Folder, "basildi", "basıldı");
    EXPECT_EQ(state(), "KAYDEDILDI");
    archive->Cancel(family.Tarif, family.Folder, "vazgeçti");
    EXPECT_EQ(state(), "BOSALDI");
    EXPECT_FALSE(fs::exists(family.Folder));
    EXPECT_FALSE(archive->Get("K7M-2418-0A"));
    // The date lies in week 18 of 2024, and the released 10 is handed out again instead of a
    // sequence that was never used.
    EXPECT_EQ(archive->Reserve(*DateTimeOffset::Parse("2024-05-02T10:00:00+03:00")).Seq, 10);
}

TEST(JobArchiveJobsTest, CancelNeverDeletesOutsideTheTreesAndMarksWhatStays) {
    ArchiveFixture f;
    auto archive = f.Open();
    auto created = archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
    // The last folder name equals the job number on purpose: a matching name must not be enough to
    // allow the delete, since the folder has to lie inside one of the trees.
    const fs::path outside = f.Dir / "baska-yer" / "K7M-2418-0A";
    CopyJob(created.Folder, outside);
    archive->Cancel(created.Tarif, outside, "yanlış klasör");
    ASSERT_TRUE(fs::exists(outside / "tarif.json"));
    // The copy that stayed says that the job was cancelled, so no repair revives it.
    EXPECT_EQ(JobTarif::Load(outside).Record.State, "iptal");
    EXPECT_FALSE(archive->Get("K7M-2418-0A"));
}

TEST(JobArchiveJobsTest, SearchesOnOtherThreadsRunBesideJobChanges) {
    ArchiveFixture f;
    auto archive = f.Open();
    // Shared by the main thread and four readers without a lock, so both this flag and the failure
    // counter have to be atomic.
    std::atomic<bool> done = false;
    std::atomic<int> failures = 0;
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            ArchiveQuery query;
            query.Text = "k7m";
            while (!done) {
                try {
                    archive->Search(query);
                    archive->Count();
                } catch (...) {
                    // An exception that left the thread function would end the whole test program,
                    // so it is counted here and checked after the join.
                    ++failures;
                }
            }
        });
    }
    for (int i = 1; i <= 20; ++i)
        archive->CreateJob(JobNumber{"K7M", "2418", i}.ToString(), std::nullopt, std::nullopt);
    // Must come before the joins: the readers loop until they see it, and a join before that would
    // wait for ever.
    done = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(archive->Count(), 20);
}

TEST(JobArchiveJobsTest, RecordWithoutParsableNumberIsPlacedByItsCreationWeek) {
    JobTarif tarif;
    tarif.JobNo = "K7M-2452-0A-12";  // a family index of two digits does not parse as a number
    // 30 December 2024 is a Monday and belongs to ISO week 1 of 2025. The folder is therefore
    // 2025/W01, neither 2024 by the calendar year nor W52 by the digits in the unparsed number.
    tarif.Created = *DateTimeOffset::Parse("2024-12-30T10:00:00+03:00");
    EXPECT_EQ(JobArchive::RelFolder(tarif), "2025/W01/K7M-2452-0A-12");
    // The creation time is still 30 December, yet the folder is now 2024/W18: a number that parses
    // wins over the date.
    tarif.JobNo = "K7M-2418-0A";
    EXPECT_EQ(JobArchive::RelFolder(tarif), "2024/W18/K7M-2418-0A");
}

TEST(JobArchiveJobsTest, JobNumbersThatCannotNameAFolderAreRefused) {
    ArchiveFixture f;
    auto archive = f.Open();
    // Covers climbing out of the tree, both kinds of path separator, an absolute path, an empty
    // name and a valid number in lower case, which is refused and not converted.
    for (const std::string bad : {"../../x", "K7M-2418-0A/..", "/etc", "K7M-2418-0A\\x", "", "k7m-2418-0a"}) {
        EXPECT_THROW(archive->CreateJob(bad, std::nullopt, std::nullopt), InvalidDataError) << bad;
    }
    EXPECT_EQ(archive->Count(), 0);
    // The folder does not even exist, which shows that the refusals came before any directory was
    // made.
    EXPECT_FALSE(fs::exists(f.Dir / "tampon"));
    // A record whose number was changed to a hostile one is not saved or indexed.
    auto created = archive->CreateJob("K7M-2418-0B", std::nullopt, std::nullopt);
    const std::string before = ReadFile(created.Folder / "tarif.json");
    // Only the record in memory changes; the folder passed to Update is still the right one. The
    // file must come out identical, so the number has to be checked before anything is saved.
    created.Tarif.JobNo = "../../../x";
    EXPECT_THROW(archive->Update(created.Tarif, created.Folder, "islendi", "x"), InvalidDataError);
    EXPECT_EQ(ReadFile(created.Folder / "tarif.json"), before);
}

TEST(JobArchiveJobsTest, DeleteRefusesAFolderOutsideTheTrees) {
    ArchiveFixture f;
    auto archive = f.Open();
    auto created = archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
    // A real file gives the test something to lose if the delete followed the changed path.
    WriteFile(f.Dir / "victim" / "keep.txt", "keep");
    // The index row is tampered with, as a foreign tool or a damaged file could do.
    SqliteCli(f.Db(), "UPDATE jobs SET folder='../../victim' WHERE job_no='K7M-2418-0A'");
    auto row = archive->Get("K7M-2418-0A");
    EXPECT_THROW(archive->DeleteJob(*row, "KVKK"), InvalidDataError);
    EXPECT_EQ(ReadFile(f.Dir / "victim" / "keep.txt"), "keep");
    // A row whose folder leads out of the trees resolves to no path at all, and adding an event to
    // it ends in an IoError.
    EXPECT_FALSE(archive->FolderPath(*row));
    EXPECT_THROW(archive->AddEvent(*row, "x"), IoError);
}

TEST(JobArchiveJobsTest, DeleteWithTheArchiveUnreachableKeepsAHiddenRow) {
    ArchiveFixture f(true);
    auto archive = f.Open();
    ASSERT_TRUE(archive->ArchiveAvailable());
    auto created = archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
    archive->Update(created.Tarif, created.Folder, "basildi", "basıldı");
    // Puts a second copy in the archive tree while the row still says the job is local.
    CopyJob(created.Folder, f.ArchiveBase() / "2024/W18/K7M-2418-0A");
    // The rename has to come after the copy, so that a copy exists which the delete cannot reach.
    fs::rename(f.Dir / "kok", f.Dir / "kok-cikarildi");  // the disk is unplugged
    auto row = *archive->Get("K7M-2418-0A");
    // False means that the delete is not complete: the local folder is gone, but the archive copy
    // could not be removed.
    EXPECT_FALSE(archive->DeleteJob(row, "KVKK: kişi silme talebi"));
    EXPECT_FALSE(fs::exists(created.Folder));
    auto kept = archive->Get("K7M-2418-0A");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->State, "silinecek");
    // The location moves to the archive because that is where the remaining copy is. The row is
    // kept so that this copy is not forgotten.
    EXPECT_EQ(kept->Location, "arsiv");
    ArchiveQuery query;
    query.Text = "K7M-2418-0A";
    // Get still finds the row by its number, but the lists a user sees must not show a job that
    // was deleted.
    EXPECT_TRUE(archive->Search(query).empty());
    EXPECT_TRUE(archive->Recent(5).empty());
    // The event says the job was deleted while the row still waits for it, so the two states
    // differ here on purpose.
    EXPECT_EQ(archive->Events("K7M-2418-0A", 1)[0].State, "silindi");
}

TEST(JobArchiveJobsTest, DeleteRemovesBothCopiesWhenTheArchiveIsThere) {
    ArchiveFixture f(true);
    auto archive = f.Open();
    auto created = archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
    CopyJob(created.Folder, f.ArchiveBase() / "2024/W18/K7M-2418-0A");
    // With both trees reachable the delete finishes at once: it returns true and leaves no waiting
    // row behind.
    EXPECT_TRUE(archive->DeleteJob(*archive->Get("K7M-2418-0A"), "KVKK"));
    EXPECT_FALSE(fs::exists(created.Folder));
    EXPECT_FALSE(fs::exists(f.ArchiveBase() / "2024/W18/K7M-2418-0A"));
    EXPECT_FALSE(archive->Get("K7M-2418-0A"));
}

TEST(JobArchiveJobsTest, UpdateFromTheArchiveTreeIndexesTheArchiveLocation) {
    ArchiveFixture f(true);
    auto archive = f.Open();
    auto created = archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
    const fs::path archived = f.ArchiveBase() / "2024/W18/K7M-2418-0A";
    CopyJob(created.Folder, archived);
    // Removing the local folder after the copy leaves the archive copy as the only one, so
    // FolderPath cannot find the job in the buffer tree.
    fs::remove_all(created.Folder);
    // The row said local until now. Update takes the location from the folder it is given, and the
    // index follows.
    archive->Update(created.Tarif, archived, "basildi", "tekrar basıldı");
    EXPECT_EQ(archive->Get("K7M-2418-0A")->Location, "arsiv");
    EXPECT_EQ(archive->FolderPath(*archive->Get("K7M-2418-0A")), archived);
}

TEST(JobArchiveJobsTest, PlacementSaysWhereTheJobReallyIs) {
    ArchiveFixture f(true);
    auto archive = f.Open();
    auto created = archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
    // Read once and used for all three checks. The answers change while this row does not, so they
    // have to come from the disk and not from the stored location.
    auto row = *archive->Get("K7M-2418-0A");
    EXPECT_EQ(archive->Placement(row), "yerelde");
    CopyJob(created.Folder, f.ArchiveBase() / "2024/W18/K7M-2418-0A");
    fs::remove_all(created.Folder);
    EXPECT_EQ(archive->Placement(row), "arşivde ✓");
    fs::remove_all(f.ArchiveBase() / "2024");
    EXPECT_EQ(archive->Placement(row), "bulunamadı");  // never claimed as archived when it is nowhere
}

TEST(JobArchiveJobsTest, PlacementTrustsTheMoverMarkerOnlyForTheRecordItVerified) {
    ArchiveFixture f(true);
    auto archive = f.Open();
    auto created = archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
    auto row = *archive->Get("K7M-2418-0A");
    // Writes the marker file into the local folder, varying only the record hash. No copy is
    // placed in the archive tree in this test, so the archived part of the answer comes from the
    // marker alone.
    auto writeMarker = [&](const std::string& sha) {
        WriteFile(created.Folder / ".arsivde.json",
                  "{\r\n  \"verified_at\": \"2024-05-02T10:00:00.0000000+03:00\",\r\n  \"archive_id\": \"x\",\r\n"
                  "  \"tarif_sha\": \"" +
                      sha + "\",\r\n  \"files\": 2,\r\n  \"bytes\": 10\r\n}");
    };
    // The hash of the record as it is now, so the marker matches and the job counts as being in
    // both places.
    writeMarker(*AtomicFile::Sha256FileOrNull(created.Folder / "tarif.json"));
    EXPECT_EQ(archive->Placement(row), "yerelde + arşivde ✓");
    // Update rewrites tarif.json, so its hash no longer equals the one in the marker. The archived
    // state is not claimed for a record that has changed since.
    archive->Update(created.Tarif, created.Folder, "basildi", "tekrar basıldı");  // changed after the copy
    EXPECT_EQ(archive->Placement(row), "yerelde");
    // A value that is no hash simply does not match; it must not turn into an error.
    writeMarker("bozuk");
    EXPECT_EQ(archive->Placement(row), "yerelde");
}

TEST(JobArchiveJobsTest, ArchiveRootIsResolvedByItsIdentityAndNeverRecreatedWhenUnplugged) {
    ArchiveFixture f(true);
    auto archive = f.Open();
    ASSERT_TRUE(archive->Identity());
    // The identity is copied out while the root is still there, because the second open below
    // needs it after the root is gone.
    const auto id = archive->Identity()->Id;
    EXPECT_EQ(archive->Report().ArchiveBase, f.ArchiveBase().string());
    EXPECT_TRUE(archive->Report().ArchiveAvailable);
    fs::rename(f.Dir / "kok", f.Dir / "kok-cikarildi");
    fs::create_directories(f.Dir / "kok");  // the empty mount point stays behind
    // An empty folder at the right path is not enough: the root is known by its identity, and
    // nothing may be created in the folder while looking for it.
    EXPECT_FALSE(archive->ResolveRoot());
    EXPECT_FALSE(fs::exists(f.ArchiveBase()));
    // With the identity in the options, the second open has to look for that known root. Making a
    // new one in the empty folder would put archive files on the wrong disk.
    f.Options.ArchiveId = id;
    auto reopened = f.Open();
    EXPECT_FALSE(reopened->ArchiveAvailable());
    EXPECT_FALSE(fs::exists(f.ArchiveBase()));
}

// A first archive root on a disk that is not plugged in is reported unreachable,
// not made on the system disk.
TEST(JobArchiveJobsTest, AFirstRootOnAnUnpluggedDiskIsNotCreated) {
    ArchiveFixture f;
    // The name of the fixture's own folder goes into the path to keep it apart from other runs, as
    // this path lies outside the fixture.
    const fs::path slot = "/mnt/velmaro-yok-" + f.Dir.Path().filename().string();
    if (!fs::is_directory("/mnt") || fs::exists(slot)) GTEST_SKIP() << "no free slot under /mnt";
    f.Options.Root = (slot / "Arsiv").string();
    auto archive = f.Open();
    // Noted before the cleanup, since after remove_all the folder is gone whatever Open did.
    const bool made = fs::exists(slot);
    fs::remove_all(slot);
    EXPECT_FALSE(made);
    EXPECT_FALSE(archive->Report().ArchiveAvailable);
    EXPECT_FALSE(archive->Report().ArchiveBase);
}

TEST(JobArchiveJobsTest, DeliveryGoesIntoTheLogBeforeTheEvent) {
    ArchiveFixture f;
    auto archive = f.Open();
    auto created = archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
    auto row = *archive->Get("K7M-2418-0A");
    DeliveryEntry print{DateTimeOffset::Now(), "tekrar-baski", "2 sayfa", "tamam"};
    DeliveryEntry digital{DateTimeOffset::Now(), "dijital", "e-posta", "bekliyor"};
    archive->AddDelivery(row, print);
    archive->AddDelivery(row, digital);
    EXPECT_EQ(DeliveryLog::Read(created.Folder).size(), 2u);
    auto events = archive->Events("K7M-2418-0A", 2);
    // Events come newest first, so the digital delivery leads. Its waiting status is shown in
    // brackets, while the finished print below shows none.
    EXPECT_EQ(events[0].Detail, "Dijital gönder: e-posta (bekliyor)");
    EXPECT_EQ(events[1].Detail, "Tekrar baskı: 2 sayfa");
    // The damaged log must not block a delivery: it is moved aside and a new log starts, which is
    // why the count drops from two to one.
    WriteFile(created.Folder / "gonderim.json", "bozuk");
    auto result = archive->AddDelivery(row, print);
    EXPECT_TRUE(result.MovedAside);
    EXPECT_EQ(DeliveryLog::Read(created.Folder).size(), 1u);
}

TEST(JobArchiveJobsTest, EventsComeNewestFirstAndAddEventKeepsTheState) {
    ArchiveFixture f;
    auto archive = f.Open();
    auto created = archive->CreateJob("K7M-2418-0A", std::nullopt, std::nullopt);
    archive->Update(created.Tarif, created.Folder, "islendi", "işlendi");
    auto row = *archive->Get("K7M-2418-0A");
    // The callback edits the record as part of adding the event, and the new customer name must
    // reach the index row as well.
    archive->AddEvent(row, "not eklendi", [](JobTarif& tarif, const fs::path&) { tarif.Customer = "Ayşe"; });
    auto events = archive->Events("K7M-2418-0A", 10);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].Detail, "not eklendi");
    // AddEvent is given no state, so the event carries the one the job already had from the update
    // before it.
    EXPECT_EQ(events[0].State, "islendi");
    EXPECT_EQ(events[2].Detail, "iş açıldı");
    EXPECT_EQ(archive->Get("K7M-2418-0A")->Customer, "Ayşe");
    EXPECT_EQ(archive->Events("K7M-2418-0A", 1).size(), 1u);
}

TEST(JobArchiveJobsTest, RowListsForTheMainWindow) {
    ArchiveFixture f;
    auto archive = f.Open();
    struct Job {
        std::string No;
        std::string State;
        std::optional<std::string> Created;  // nothing: now
        std::optional<std::string> Updated;
    };
    // The dates are chosen so that a wrong filter shows. Jobs 06 and 01 changed on 7 and 6 May,
    // later than 05, 04 and 02, and would stand right behind 03 in the recent list if their states
    // did not keep them out.
    const std::vector<Job> jobs = {
        {"K7M-2418-01", "taslak", "2024-05-02T10:00:00.0000000+03:00", "2024-05-06T10:00:00.0000000+03:00"},
        {"K7M-2418-02", "islendi", "2024-05-01T10:00:00.0000000+03:00", "2024-05-01T11:00:00.0000000+03:00"},
        {"K7M-2418-03", "basildi", std::nullopt, std::nullopt},
        {"K7M-2418-04", "gonderildi", "2024-05-03T10:00:00.0000000+03:00", "2024-05-04T10:00:00.0000000+03:00"},
        {"K7M-2418-05", "iptal", std::nullopt, "2024-05-05T10:00:00.0000000+03:00"},
        {"K7M-2418-06", "silinecek", std::nullopt, "2024-05-07T10:00:00.0000000+03:00"},
    };
    for (const auto& job : jobs) {
        JobTarif tarif;
        tarif.JobNo = job.No;
        tarif.State = job.State;
        if (job.Created) tarif.Created = *DateTimeOffset::Parse(*job.Created);
        if (job.Updated) tarif.Updated = *DateTimeOffset::Parse(*job.Updated);
        // Goes through Index instead of CreateJob, so that a job can start in any state and with
        // any times.
        archive->Index(tarif, JobArchive::RelFolder(tarif), "yerel", std::string(64, '0'), std::nullopt);
    }
    auto numbers = [](const std::vector<JobRow>& rows) {
        std::vector<std::string> out;
        for (const auto& row : rows)
            out.push_back(row.JobNo);
        return out;
    };
    // Unfinished jobs, oldest first.
    EXPECT_EQ(numbers(archive->PendingJobs()), (std::vector<std::string>{"K7M-2418-02", "K7M-2418-01"}));
    // Latest change first; drafts and rows waiting for deletion are left out.
    EXPECT_EQ(numbers(archive->Recent(10)),
              (std::vector<std::string>{"K7M-2418-03", "K7M-2418-05", "K7M-2418-04", "K7M-2418-02"}));
    // The limit counts rows after filtering and sorting, so the two newest visible jobs remain.
    EXPECT_EQ(numbers(archive->Recent(2)), (std::vector<std::string>{"K7M-2418-03", "K7M-2418-05"}));
    // Done today: the cancelled job of today does not count.
    EXPECT_EQ(archive->TodayCount(), 1);
    // Unlike the lists above, the total also includes the cancelled job and the one waiting for
    // deletion.
    EXPECT_EQ(archive->Count(), 6);
    // Closes the first archive, so the pending list below comes from a fresh open that reads the
    // stored rows.
    archive.reset();
    EXPECT_EQ(numbers(f.Open()->Report().Pending), (std::vector<std::string>{"K7M-2418-02", "K7M-2418-01"}));
}

TEST(JobArchiveJobsTest, BoundaryKeepsItsTextWholeAfterTheFirstBar) {
    ArchiveFixture f;
    auto archive = f.Open();
    // A boundary that was never set is nothing, not an error.
    EXPECT_FALSE(archive->GetBoundary("kart"));
    const auto time = *DateTimeOffset::Parse("2024-05-02T10:00:00+03:00");
    // The text contains the same bar that separates time and text in the stored value. Splitting
    // at the first bar keeps it whole, as the time before it has none.
    archive->SetBoundary(time, "IMG_0042.JPG|ek", "kart");
    auto boundary = archive->GetBoundary("kart");
    ASSERT_TRUE(boundary);
    EXPECT_EQ(boundary->first, time);
    EXPECT_EQ(boundary->second, "IMG_0042.JPG|ek");
    // Replaces the time with a word that does not parse. A damaged boundary must be reported and
    // not pass for one that was never set.
    SqliteCli(f.Db(), "UPDATE meta SET v='dün|x' WHERE k='boundary:kart'");
    EXPECT_THROW(archive->GetBoundary("kart"), InvalidDataError);
}

}  // namespace
}  // namespace velmaro::archive
