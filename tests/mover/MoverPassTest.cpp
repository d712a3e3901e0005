/*
 * Runs the mover inside the test process and checks what a pass leaves in the buffer, in the
 * archive and in the marker. The usual test builds folders and jobs, calls Pass(), then compares
 * hashes, marker and status. The result of Pass() is the number of jobs newly verified, or -1 when
 * a job failed. Injected file operations let tests see the order of writes, change a job in the
 * middle of a pass or make a chosen step fail. Further tests cover the buffer policies, missing or
 * unmounted targets and a stop request.
 */
#include <gtest/gtest.h>

#include <functional>

#include "MoverFixture.h"
#include "archive/ArchiveRoot.h"
#include "archive/MoverMarker.h"
#include "mover/Mover.h"
#include "support/FaultyFileOps.h"

namespace velmaro::testing {
namespace {

using archive::AtomicFile;
using archive::BufferPolicy;
using mover::Mover;

// Two of the files lie in subfolders, so a copy is complete only if the folders below the job are
// followed too.
const std::map<std::string, std::string> ThreeFiles{
    {"ana.png", PatternBytes(3000, 1)}, {"kaynak/IMG_0001.jpg", PatternBytes(5000, 2)}, {"cikti/baski.pdf", "%PDF"}};

// The marker is written into the buffer folder only, so it has to go before a job is compared with
// its copy. The map is taken by value, which leaves the caller's untouched; a missing marker
// changes nothing.
std::map<std::string, std::string> WithoutMarker(std::map<std::string, std::string> hashes) {
    hashes.erase(archive::Mover::MarkerFileName);
    return hashes;
}

TEST(MoverPassTest, CopiesFinishedJobsRecordLastAndWritesNothingTheSecondTime) {
    MoverFolders folders;
    // Of the three states used here only "basildi" counts as finished, which is why the pass below
    // returns 1.
    fs::path done = folders.AddJob(1, "basildi", ThreeFiles);
    folders.AddJob(2, "islendi", ThreeFiles);
    folders.AddJob(3, "taslak", {});
    // A half-written temporary file in the job folder must be neither copied nor counted.
    WriteFileBytes(done / "ana.png.1a2b3c4d.~vl", "yarım");
    FaultyFileOps ops;
    Mover mover(folders.Options(), ops);

    EXPECT_EQ(mover.Pass(), 1);

    fs::path copy = folders.ArchiveJob(done.filename().string());
    auto local = MoverFolders::Hashes(done);
    // Taken out of the expected side, since the copy must not contain it.
    local.erase("ana.png.1a2b3c4d.~vl");
    EXPECT_EQ(MoverFolders::Hashes(copy), WithoutMarker(local));
    EXPECT_FALSE(fs::exists(folders.ArchiveJob("K7M241802")));
    auto marker = archive::Mover::ReadMarker(done);
    ASSERT_TRUE(marker);
    // Three files plus tarif.json and tarif.json.sha256 make five; the leftover and the marker
    // itself are not counted.
    EXPECT_EQ(marker->Files, 5);
    EXPECT_EQ(marker->TarifSha, AtomicFile::Sha256File(copy / "tarif.json"));
    // If the marker has an archive id but none can be read from the archive, "?" makes the
    // comparison fail instead of throwing.
    EXPECT_EQ(marker->ArchiveId, archive::ArchiveRoot::ReadIdentity(folders.ArchiveTree())->Id.value_or("?"));
    std::int64_t bytes = 0;
    for (const auto& [name, unused] : WithoutMarker(local)) {
        bytes += static_cast<std::int64_t>(fs::file_size(done / name));
    }
    EXPECT_EQ(marker->Bytes, bytes);
    // The record and its side file arrive after every other file, the marker last.
    ASSERT_GE(ops.Created.size(), 3u);
    // Files are created under temporary names with a suffix, so only the beginnings are compared.
    // A record that arrived last proves that the files before it are there, and the marker may
    // follow only then.
    auto tail = std::vector<fs::path>(ops.Created.end() - 3, ops.Created.end());
    EXPECT_TRUE(tail[0].filename().string().starts_with("tarif.json.")) << tail[0];
    EXPECT_TRUE(tail[1].filename().string().starts_with("tarif.json.sha256.")) << tail[1];
    EXPECT_TRUE(tail[2].filename().string().starts_with(".arsivde.json.")) << tail[2];

    // An unchanged time after the second pass shows that the file was not written again, even with
    // equal content.
    auto stamp = fs::last_write_time(copy / "ana.png");
    EXPECT_EQ(mover.Pass(), 0);
    EXPECT_EQ(fs::last_write_time(copy / "ana.png"), stamp);
    auto status = mover.Status();
    EXPECT_EQ(status.VerifiedJobs, 1);
    EXPECT_EQ(status.QueuedJobs, 0);
    EXPECT_TRUE(status.TargetOnline);
    EXPECT_FALSE(status.LastError);
}

TEST(MoverPassTest, MarkerHoldsTheRecordThatWasCopiedWhenTheRecordChangesMeanwhile) {
    MoverFolders folders;
    fs::path job = folders.AddJob(1, "basildi", ThreeFiles);
    fs::path copy = folders.ArchiveJob(job.filename().string());
    WatchedFileOps ops;
    bool changed = false;
    ops.AfterReplace = [&](const fs::path& target) {
        // The main program saves the record again just after its copy arrived.
        if (!changed && target == copy / "tarif.json.sha256") {
            changed = true;
            // The save goes around ops, so it does not call this hook again.
            auto record = archive::JobTarif::Load(job).Record;
            record.AddEvent("dosyalandi", "yeniden");
            archive::JobTarif::Save(record, job);
        }
    };
    Mover mover(folders.Options(), ops);
    ASSERT_EQ(mover.Pass(), 1);
    ASSERT_TRUE(changed);
    // The marker must describe the bytes in the archive. The hash of the newer local record would
    // claim a copy that does not exist.
    EXPECT_EQ(archive::Mover::ReadMarker(job)->TarifSha, AtomicFile::Sha256File(copy / "tarif.json"));
    // The local record no longer has the hash in the marker, and this difference puts the job back
    // in the queue.
    EXPECT_FALSE(mover.IsVerified(job, std::nullopt));

    // The newer record is queued again and reaches the archive.
    EXPECT_EQ(mover.Pass(), 1);
    EXPECT_EQ(AtomicFile::Sha256File(copy / "tarif.json"), AtomicFile::Sha256File(job / "tarif.json"));
    EXPECT_TRUE(mover.IsVerified(job, std::nullopt));
}

TEST(MoverPassTest, AJobVerifiedForOneArchiveIsCopiedToAnother) {
    MoverFolders folders;
    fs::path job = folders.AddJob(1, "gonderildi", ThreeFiles);
    // Leaves a marker with the first archive's identity in the job folder. The second mover finds
    // it there and must not take it as proof for its own target.
    ASSERT_EQ(Mover(folders.Options()).Pass(), 1);

    archive::MoverOptions other = folders.Options();
    other.Root = (folders.Root() / "yeni-arsiv").string();
    fs::create_directories(*other.Root);
    Mover second(other);
    EXPECT_EQ(second.Pass(), 1);
    // The path below the tree, such as 2024/W18/K7M241801, is kept under the new root.
    fs::path copy = fs::path(*other.Root) / "Velmaro" / job.lexically_relative(folders.Tree());
    EXPECT_EQ(MoverFolders::Hashes(copy), WithoutMarker(MoverFolders::Hashes(job)));
    EXPECT_EQ(archive::Mover::ReadMarker(job)->ArchiveId,
              archive::ArchiveRoot::ReadIdentity(fs::path(*other.Root) / "Velmaro")->Id.value_or("?"));
}

TEST(MoverPassTest, AFailingJobIsRecordedAndTheJobsAfterItStillMove) {
    MoverFolders folders;
    // Two names that one case-insensitive archive file system would merge.
    fs::path twins = folders.AddJob(1, "basildi", {{"ana.png", "a"}, {"ANA.png", "b"}});
    fs::path good = folders.AddJob(2, "basildi", ThreeFiles);
    Mover mover(folders.Options());

    // One failed job turns the result into -1 although the other one was verified; the counts have
    // to come from the status.
    EXPECT_EQ(mover.Pass(), -1);

    EXPECT_FALSE(archive::Mover::ReadMarker(twins));
    // Neither twin may arrive: if one were written before the clash is noticed, the other could
    // overwrite it on such a file system.
    EXPECT_FALSE(fs::exists(folders.ArchiveJob(twins.filename().string()) / "ana.png"));
    EXPECT_TRUE(mover.IsVerified(good, std::nullopt));
    auto status = mover.Status();
    ASSERT_TRUE(status.LastError);
    // The message starts with the folder name, which tells the user which job is stuck.
    EXPECT_TRUE(status.LastError->starts_with(twins.filename().string() + ": ")) << *status.LastError;
    EXPECT_NE(status.LastError->find("ANA.png"), std::string::npos);
    EXPECT_TRUE(status.LastErrorAt);
    EXPECT_EQ(status.VerifiedJobs, 1);
    // The failed job stays queued, so a later pass tries it again.
    EXPECT_EQ(status.QueuedJobs, 1);
    EXPECT_EQ(archive::MoverStatus::Level(status), "red");
}

TEST(MoverPassTest, LeftoverTemporaryFilesInTheArchiveCopyAreCleaned) {
    MoverFolders folders;
    fs::path job = folders.AddJob(1, "basildi", ThreeFiles);
    // The name follows the pattern of a temporary copy: final name, a suffix, then ".~vl". It
    // stands for a pass that broke off while copying this file.
    fs::path leftover = folders.ArchiveJob(job.filename().string()) / "kaynak" / "IMG_0001.jpg.0badf00d.~vl";
    WriteFileBytes(leftover, "yarım kopya");
    EXPECT_EQ(Mover(folders.Options()).Pass(), 1);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(TempLeftovers(folders.ArchiveTree()).empty());
}

TEST(MoverPassTest, BufferPoliciesDeleteOnlyVerifiedJobsOldestFirst) {
    // One row per policy and quota; the quota matters only to Fifo.
    struct Case {
        BufferPolicy Policy;
        std::int64_t Quota;
        std::vector<int> Kept;  // job numbers left in the buffer
    };
    for (const Case& c :
         {Case{BufferPolicy::Keep, 0, {1, 2, 3, 4, 5, 6, 7}}, Case{BufferPolicy::DeleteAfterVerify, 0, {7}},
          Case{BufferPolicy::Fifo, 1'000'000, {4, 5, 6, 7}},
          Case{BufferPolicy::Fifo, 10'000'000, {1, 2, 3, 4, 5, 6, 7}}}) {
        MoverFolders folders;
        // Created in reverse folder order, so that age and name order differ.
        for (int n = 1; n <= 6; ++n) {
            folders.AddJob(7 - n, "basildi", {{"ana.png", PatternBytes(200'000, static_cast<unsigned>(n))}});
        }
        // Job 7 is not finished and so never gets verified. It has to survive every policy, even
        // when the quota is exceeded.
        folders.AddJob(7, "islendi", {{"ana.png", PatternBytes(200'000, 7)}});
        archive::MoverOptions options = folders.Options();
        // The images of seven jobs take 1,400,000 bytes, and the records come on top. With a quota
        // of 1,000,000 jobs 1, 2 and 3 go: five images alone would fill the quota and leave no
        // room for the records, while four take 800,000.
        options.Policy = c.Policy;
        options.FifoQuotaBytes = c.Quota;
        // Minute n: job 6 is the oldest. Kept is in folder numbers of "7 - n".
        Mover mover(options);
        // All six finished jobs count as verified under every policy, whether or not their local
        // folder is deleted afterwards.
        EXPECT_EQ(mover.Pass(), 6);
        std::vector<int> kept;
        for (int n = 1; n <= 7; ++n) {
            // One digit is enough for 1 to 7 and matches the folder names that AddJob() builds.
            std::string seq(1, static_cast<char>('0' + n));
            if (fs::exists(folders.JobFolder("K7M24180" + seq))) {
                kept.push_back(n);
            }
        }
        EXPECT_EQ(kept, c.Kept) << archive::BufferPolicyNames::Key(c.Policy) << " " << c.Quota;
        // The four rows give 0, 6, 3 and 0 deleted folders.
        EXPECT_EQ(mover.Status().DeletedLocal, static_cast<int>(7 - c.Kept.size()));
        if (c.Policy == BufferPolicy::Fifo) {
            EXPECT_LE(Mover::DirBytes(folders.Tree()), c.Quota > 1'000'000 ? c.Quota : 1'000'000);
        }
        // The trash folder may remain after a pass, but only empty; content would mean that a
        // deletion did not finish.
        EXPECT_FALSE(fs::exists(folders.Tree() / Mover::TrashName) && !fs::is_empty(folders.Tree() / Mover::TrashName));
    }
}

TEST(MoverPassTest, AJobIsDeletedOnlyWhileEveryArchiveFileStillMatches) {
    struct Case {
        const char* Name;
        std::function<void(const fs::path& copy)> Damage;
        bool Deleted;
    };
    for (const Case& c :
         {Case{"intact", [](const fs::path&) {}, true},
          Case{"photo changed", [](const fs::path& copy) { WriteFileBytes(copy / "ana.png", "x"); }, false},
          Case{"photo removed", [](const fs::path& copy) { fs::remove(copy / "kaynak/IMG_0001.jpg"); }, false},
          Case{"record changed", [](const fs::path& copy) { WriteFileBytes(copy / "tarif.json", "{}"); }, false}}) {
        MoverFolders folders;
        fs::path job = folders.AddJob(1, "basildi", ThreeFiles);
        // The first pass uses the default options and leaves the job in the buffer, so the damage
        // falls between verification and deletion.
        ASSERT_EQ(Mover(folders.Options()).Pass(), 1);
        c.Damage(folders.ArchiveJob(job.filename().string()));
        archive::MoverOptions options = folders.Options();
        options.Policy = BufferPolicy::DeleteAfterVerify;
        Mover mover(options);
        // The return value is not looked at, because the cases differ only in whether the local
        // folder survives.
        mover.Pass();
        EXPECT_EQ(!fs::exists(job), c.Deleted) << c.Name;
    }
}

TEST(MoverPassTest, NoCopyWithoutARootOrToAnEmptyMountSlot) {
    MoverFolders folders;
    folders.AddJob(1, "basildi", ThreeFiles);

    archive::MoverOptions noRoot = folders.Options();
    // With no root set there is no target to report, but the job is still counted as queued.
    noRoot.Root.reset();
    Mover offline(noRoot);
    EXPECT_EQ(offline.Pass(), 0);
    EXPECT_FALSE(offline.Status().TargetOnline);
    EXPECT_FALSE(offline.Status().Target);
    EXPECT_EQ(offline.Status().QueuedJobs, 1);

    // "<mount folder>/disk" exists but no disk is mounted there.
    fs::path slots = folders.Root() / "mnt";
    fs::path disk = slots / "disk";
    fs::create_directories(disk);
    archive::MoverOptions options = folders.Options();
    options.Root = disk.string();
    // Only "/" is in the table, so the folder "disk" is an ordinary folder of the system disk.
    std::vector<platform::MountEntry> mounts{{"/", "ext4", "/dev/sda1"}};
    // The callback takes the list by reference and builds a new table on each call, so a later
    // change to the list reaches the mover.
    Mover mover(options, platform::SystemFileOps(), [&] {
        return archive::VolumeSource{platform::MountTable(mounts), {slots}, {}, nullptr};
    });
    EXPECT_EQ(mover.Pass(), 0);
    EXPECT_FALSE(mover.Status().TargetOnline);
    EXPECT_EQ(mover.Status().Target, disk.string());
    // Files written here would fill the system disk and be hidden as soon as a real disk is
    // mounted over the folder.
    EXPECT_TRUE(fs::is_empty(disk));

    // The disk plugged in after the mover started is used at its next pass.
    mounts.push_back({disk.string(), "vfat", "/dev/sdb1"});
    EXPECT_EQ(mover.Pass(), 1);
    EXPECT_TRUE(mover.Status().TargetOnline);
}

TEST(MoverPassTest, AStopBeforeAJobCopiesNothing) {
    MoverFolders folders;
    folders.AddJob(1, "basildi", ThreeFiles);
    std::stop_source stop;
    // The token is already stopped when the pass begins, so the job must stay queued without
    // counting as a failure.
    stop.request_stop();
    Mover mover(folders.Options());
    EXPECT_EQ(mover.Pass(stop.get_token()), 0);
    EXPECT_EQ(mover.Status().QueuedJobs, 1);
}

// Each file step of a pass failed in turn: the buffer stays whole, a marker is
// only ever written over a complete archive copy, a job is deleted only with
// its archive copy complete, and the next pass completes.
TEST(MoverPassTest, AnInjectedFailureAtEveryFileStepLosesNothing) {
    // There is no upper limit here; the check at the end of the body leaves the loop. New folders
    // in each round keep one failure from influencing the next.
    for (int failAt = 1;; ++failAt) {
        MoverFolders folders;
        fs::path job = folders.AddJob(1, "basildi", {{"kaynak/a.jpg", PatternBytes(3000, 8)}});
        fs::path copy = folders.ArchiveJob(job.filename().string());
        // Taken before any pass, so it holds the photo, the record and its side file, but no
        // marker.
        auto before = MoverFolders::Hashes(job);
        FaultyFileOps ops;
        ops.FailAt = failAt;
        archive::MoverOptions options = folders.Options();
        options.Policy = BufferPolicy::DeleteAfterVerify;
        // The temporary mover is gone after this line, so the second one below has to rely on the
        // files alone, as after a restart.
        int result = Mover(options, ops).Pass();
        if (!fs::exists(job)) {
            // With the local job gone, the archive is the only place left and has to hold every
            // file.
            EXPECT_EQ(WithoutMarker(MoverFolders::Hashes(copy)), before) << failAt;
        } else {
            EXPECT_EQ(WithoutMarker(MoverFolders::Hashes(job)), before) << failAt;
            // A marker allows a later deletion, so it may exist only beside a complete copy.
            if (archive::Mover::ReadMarker(job)) {
                EXPECT_EQ(WithoutMarker(MoverFolders::Hashes(copy)), before) << failAt;
            }
            for (const auto& [name, hash] : MoverFolders::Hashes(copy)) {
                // A file under its final name must already be whole; only temporary ones may be
                // partial. For a name the job never had, at() throws and the test fails.
                if (!name.ends_with(".~vl")) {
                    EXPECT_EQ(hash, before.at(name)) << failAt << " " << name;
                }
            }
        }
        // No fault is injected this time. Zero is a valid result too, since the first pass may
        // have verified the job before its failure.
        EXPECT_GE(Mover(options).Pass(), 0) << failAt;
        EXPECT_FALSE(fs::exists(job)) << failAt;
        EXPECT_EQ(MoverFolders::Hashes(copy), before) << failAt;
        // Fewer calls than failAt mean that the chosen step was never reached. If a pass took 40
        // calls, round 41 would run without a fault, must return 1 and ends the loop.
        if (static_cast<int>(ops.Calls.size()) < failAt) {
            EXPECT_EQ(result, 1);
            break;
        }
    }
}

}  // namespace
}  // namespace velmaro::testing
