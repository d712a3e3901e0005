#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <functional>

#include "../archive/ScopedMount.h"
#include "MoverFixture.h"
#include "archive/ArchiveRoot.h"
#include "archive/MoverMarker.h"
#include "mover/Mover.h"
#include "platform/RandomId.h"

namespace velmaro::testing {
namespace {

using archive::ArchiveRoot;
using archive::BufferPolicy;
using mover::Mover;

const std::map<std::string, std::string> TwoFiles{{"ana.png", PatternBytes(3000, 1)},
                                                  {"kaynak/IMG_0001.jpg", PatternBytes(5000, 2)}};

// Mounts made by a test stay in a mount namespace of this process alone; false
// where one cannot be made (no root).
bool InPrivateMountNamespace() {
    static const bool made =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return made;
}

// A folder bound over another until the end of the test.
class BindMount {
public:
    BindMount(const fs::path& from, const fs::path& where) : where_(where) {
        mounted_ = ::mount(from.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount() {
        if (mounted_) {
            ::umount2(where_.c_str(), MNT_DETACH);
        }
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    bool Mounted() const { return mounted_; }

private:
    fs::path where_;
    bool mounted_ = false;
};

// Two finished jobs, the delete-after-verify policy and the archive on a disk
// in the slot "<root>/mnt/disk"; the mover reads the real mount table.
class ArchiveDisk {
public:
    ArchiveDisk() {
        first_ = folders_.AddJob(1, "basildi", TwoFiles);
        second_ = folders_.AddJob(2, "gonderildi", TwoFiles);
        before_ = {MoverFolders::Hashes(first_), MoverFolders::Hashes(second_)};
        fs::create_directories(Disk());
    }

    fs::path Slots() const { return folders_.Root() / "mnt"; }
    fs::path Disk() const { return Slots() / "disk"; }
    const MoverFolders& Folders() const { return folders_; }

    // Without mount slots the disk folder counts as a plain folder.
    Mover MakeMover(platform::FileOps& ops, std::optional<std::string> archiveId, bool slots = true) const {
        archive::MoverOptions options = folders_.Options();
        options.Root = Disk().string();
        options.ArchiveId = std::move(archiveId);
        options.Policy = BufferPolicy::DeleteAfterVerify;
        std::vector<fs::path> mountFolders;
        if (slots) {
            mountFolders.push_back(Slots());
        }
        return Mover(options, ops, [mountFolders] {
            return archive::VolumeSource{platform::MountTable::Load(), mountFolders, {}, nullptr};
        });
    }

    // Both jobs are still in the buffer, byte for byte.
    bool BufferWhole() const {
        auto withoutMarker = [](std::map<std::string, std::string> hashes) {
            hashes.erase(archive::Mover::MarkerFileName);
            return hashes;
        };
        return withoutMarker(MoverFolders::Hashes(first_)) == before_[0] &&
               withoutMarker(MoverFolders::Hashes(second_)) == before_[1];
    }

private:
    MoverFolders folders_;
    fs::path first_;
    fs::path second_;
    std::vector<std::map<std::string, std::string>> before_;
};

bool IsBelow(const fs::path& path, const fs::path& folder) {
    return !path.lexically_relative(folder).empty() && *path.lexically_relative(folder).begin() != "..";
}

void ExpectOfflineAndNothingDeleted(Mover& mover, int result, const ArchiveDisk& disk) {
    EXPECT_EQ(result, -1);
    archive::MoverStatus status = mover.Status();
    EXPECT_FALSE(status.TargetOnline);
    EXPECT_EQ(archive::MoverStatus::Level(status), "red");
    EXPECT_EQ(status.DeletedLocal, 0);
    EXPECT_NE(status.LastError.value_or("").find("arşiv diski çıkarıldı ya da değişti"), std::string::npos)
        << status.LastError.value_or("");
    EXPECT_TRUE(disk.BufferWhole());
}

// The archive disk is unplugged or swapped while a pass runs: the mover never
// goes on in the empty mount point or on the other disk, and deletes nothing.
TEST(MoverArchiveSafetyTest, AnArchiveDiskUnpluggedOrSwappedDuringAPassStopsItOffline) {
    if (!InPrivateMountNamespace()) {
        GTEST_SKIP() << "needs root for a private mount namespace";
    }
    enum class Change { Unplugged, OtherArchive, CopyOnAnotherDisk };
    for (Change change : {Change::Unplugged, Change::OtherArchive, Change::CopyOnAnotherDisk}) {
        SCOPED_TRACE(static_cast<int>(change));
        ArchiveDisk disk;
        auto plugged = std::make_unique<ScopedMount>(disk.Disk(), "size=8m");
        ASSERT_TRUE(plugged->Mounted());
        const std::string id = *ArchiveRoot::Init(disk.Disk(), "").Id;
        std::unique_ptr<ScopedMount> other;
        std::unique_ptr<BindMount> copy;
        const fs::path copied = disk.Folders().Root() / "kopya";
        int replaced = 0;
        int markers = 0;
        WatchedFileOps ops;
        ops.AfterReplace = [&](const fs::path& target) {
            if (change != Change::CopyOnAnotherDisk && IsBelow(target, disk.Disk()) && ++replaced == 1) {
                // After the first file of the first job.
                ::umount2(disk.Disk().c_str(), MNT_DETACH);
                if (change == Change::OtherArchive) {
                    other = std::make_unique<ScopedMount>(disk.Disk(), "size=8m");
                    ArchiveRoot::Init(disk.Disk(), "");
                }
            }
            if (change == Change::CopyOnAnotherDisk && target.filename() == archive::Mover::MarkerFileName &&
                ++markers == 2) {
                // Both jobs copied and verified; the deletes are next.
                fs::copy(disk.Disk(), copied, fs::copy_options::recursive);
                ::umount2(disk.Disk().c_str(), MNT_DETACH);
                copy = std::make_unique<BindMount>(copied, disk.Disk());
            }
        };
        Mover mover = disk.MakeMover(ops, id);

        int result = mover.Pass();

        ExpectOfflineAndNothingDeleted(mover, result, disk);
        switch (change) {
            case Change::Unplugged: EXPECT_TRUE(fs::is_empty(disk.Disk())); break;
            case Change::OtherArchive: EXPECT_FALSE(fs::exists(disk.Disk() / ArchiveRoot::BaseName / "2024")); break;
            case Change::CopyOnAnotherDisk: ASSERT_TRUE(copy && copy->Mounted()); break;
        }
    }
}

// The same without mounts: the identity of the archive base changes between
// two files, or the base is moved away and an empty one takes its place.
TEST(MoverArchiveSafetyTest, AnArchiveReplacedBetweenTwoFilesStopsThePassOffline) {
    for (bool emptyBase : {false, true}) {
        SCOPED_TRACE(emptyBase);
        ArchiveDisk disk;
        const fs::path base = disk.Disk() / ArchiveRoot::BaseName;
        ArchiveRoot::Init(disk.Disk(), "");
        int replaced = 0;
        WatchedFileOps ops;
        ops.AfterReplace = [&](const fs::path& target) {
            if (!IsBelow(target, base / "2024") || ++replaced != 1) {
                return;
            }
            if (emptyBase) {
                fs::rename(base, disk.Disk() / "eski");
                fs::create_directory(base);
            } else {
                archive::ArchiveIdentity fresh{platform::RandomId::Guid(), "", DateTimeOffset::Now(), "baska"};
                archive::AtomicFile::WriteAllBytes(base / ArchiveRoot::IdentityFileName,
                                                   archive::ArchiveIdentityFormat::ToJsonBytes(fresh));
            }
        };
        Mover mover = disk.MakeMover(ops, std::nullopt, false);

        int result = mover.Pass();

        ExpectOfflineAndNothingDeleted(mover, result, disk);
        EXPECT_FALSE(fs::exists(base / "2024" / "W18" / "K7M241802"));
        if (emptyBase) {
            EXPECT_FALSE(fs::exists(base / "2024"));
        }
    }
}

// A disk that was not there when the mover started is used once it is mounted.
TEST(MoverArchiveSafetyTest, ADiskMountedAfterTheStartIsUsedAtTheNextPass) {
    if (!InPrivateMountNamespace()) {
        GTEST_SKIP() << "needs root for a private mount namespace";
    }
    ArchiveDisk disk;
    Mover mover = disk.MakeMover(platform::SystemFileOps(), std::nullopt);
    EXPECT_EQ(mover.Pass(), 0);
    EXPECT_FALSE(mover.Status().TargetOnline);
    EXPECT_TRUE(fs::is_empty(disk.Disk()));

    ScopedMount plugged(disk.Disk(), "size=8m");
    ASSERT_TRUE(plugged.Mounted());
    EXPECT_EQ(mover.Pass(), 2);
    EXPECT_TRUE(mover.Status().TargetOnline);
    EXPECT_EQ(mover.Status().DeletedLocal, 2);
}

// Year, week and job folders of the buffer, and files in a job, that are
// symbolic links to somewhere else: what lies there is never copied, never
// deleted, and the jobs beside them move as usual.
TEST(MoverArchiveSafetyTest, NothingIsCopiedOrDeletedThroughALinkInTheBuffer) {
    struct Case {
        const char* Name;
        fs::path Link;    // below the buffer tree, to a folder outside the buffer
        fs::path Inside;  // where the job folder lies in the link's target
    };
    const std::vector<Case> cases{
        {"year", "2025", "W01/K7M241803"}, {"week", "2024/W19", "K7M241803"}, {"job", "2024/W18/K7M24180Z", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MoverFolders folders;
        folders.AddJob(1, "basildi", TwoFiles);
        fs::path plain = folders.AddJob(2, "basildi", TwoFiles);
        const fs::path secret = folders.Root() / "gizli.txt";
        WriteFileBytes(secret, "başkasının dosyası");
        fs::create_symlink(secret, plain / "kaynak" / "link.jpg");

        // A finished job outside the buffer, reached through the link.
        const fs::path outside = folders.Root() / "disari";
        const fs::path target = outside / c.Name;
        const fs::path placed = c.Inside.empty() ? target : target / c.Inside;
        fs::create_directories(placed.parent_path());
        fs::rename(folders.AddJob(3, "basildi", TwoFiles), placed);
        fs::create_directories((folders.Tree() / c.Link).parent_path());
        fs::create_symlink(target, folders.Tree() / c.Link);
        auto outsideBefore = MoverFolders::Hashes(outside);

        archive::MoverOptions options = folders.Options();
        options.Policy = BufferPolicy::DeleteAfterVerify;
        Mover mover(options);
        EXPECT_EQ(mover.Pass(), 2);

        EXPECT_EQ(MoverFolders::Hashes(outside), outsideBefore);
        EXPECT_TRUE(fs::is_symlink(folders.Tree() / c.Link));
        EXPECT_FALSE(fs::exists(folders.ArchiveTree() / c.Link));
        EXPECT_FALSE(fs::exists(plain));
        EXPECT_TRUE(fs::exists(folders.ArchiveJob(plain.filename().string()) / "ana.png"));
        EXPECT_FALSE(fs::exists(folders.ArchiveJob(plain.filename().string()) / "kaynak" / "link.jpg"));
        EXPECT_EQ(ReadFileBytes(secret), "başkasının dosyası");
    }
}

// A week folder swapped for a link to elsewhere after the pass chose its job
// for deletion: the job at the link's target is not deleted through it.
TEST(MoverArchiveSafetyTest, AWeekFolderTurnedIntoALinkBeforeTheDeleteIsNotFollowed) {
    MoverFolders folders;
    fs::path job = folders.AddJob(1, "basildi", TwoFiles);
    archive::MoverOptions options = folders.Options();
    ASSERT_EQ(Mover(options).Pass(), 1);

    const fs::path week = job.parent_path();
    const fs::path moved = folders.Root() / "disari" / "W18";
    WatchedFileOps ops;
    ops.BeforeOpenRead = [&](const fs::path& file) {
        if (IsBelow(file, folders.ArchiveTree()) && !fs::is_symlink(week)) {
            fs::create_directories(moved.parent_path());
            fs::rename(week, moved);
            fs::create_directory_symlink(moved, week);
        }
    };
    options.Policy = BufferPolicy::DeleteAfterVerify;
    Mover mover(options, ops);
    EXPECT_EQ(mover.Pass(), 0);

    EXPECT_TRUE(fs::is_symlink(week));
    EXPECT_TRUE(fs::exists(moved / job.filename() / "tarif.json"));
    EXPECT_EQ(mover.Status().DeletedLocal, 0);
}

}  // namespace
}  // namespace velmaro::testing
