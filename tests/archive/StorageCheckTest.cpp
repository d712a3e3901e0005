/*
 * Tests how a path is classified as network or local storage, and how the data folder is chosen
 * and created. The storage tests hand in a made-up mount table, so no real share is needed; one
 * test reads the system's own table. The folder tests steer VelmaroPaths through environment
 * variables, which belong to the whole process, so they clear or restore them at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>

#include "archive/StorageCheck.h"
#include "archive/VelmaroPaths.h"
#include "support/TempDir.h"

namespace velmaro::archive {
namespace {

TEST(StorageCheckTest, NetworkFileSystemsAndUncPaths) {
    testing::TempDir dir;
    std::string local = dir.Path().string();
    // The mounts nas and nas2 share a prefix on purpose: a mount point must match whole path
    // components, or nas2 would be taken for the cifs share.
    platform::MountTable mounts({
        {"/", "ext4", "/dev/sda1"},
        {local + "/nas", "cifs", "//server/share"},
        {local + "/nfs", "nfs4", "server:/x"},
        {local + "/ssh", "fuse.sshfs", "u@h:"},
        {local + "/smb3", "SMB3", "//s/x"},
        {local + "/plan9", "9p", "host"},
        {local + "/usb", "vfat", "/dev/sdb1"},
        {local + "/nas2", "ext4", "/dev/sdc1"},
    });
    struct Case {
        std::string Path;
        StorageKind Expected;
    };
    // The first two rows are recognised by their leading double separators, without a mount. The
    // path nasx lies under no listed mount except the root, so it gets ext4. SMB3 shows that the
    // type is compared without regard to case but reported as spelled in the table.
    for (const Case& c : {
             Case{"\\\\server\\share\\Arsiv", {true, "UNC"}},
             Case{"//server/share/Arsiv", {true, "UNC"}},
             Case{local + "/nas/Arsiv", {true, "cifs"}},
             Case{local + "/nfs", {true, "nfs4"}},
             Case{local + "/ssh/a/b", {true, "fuse.sshfs"}},
             Case{local + "/smb3/a", {true, "SMB3"}},
             Case{local + "/plan9/a", {true, "9p"}},
             Case{local + "/usb/Arsiv", {false, "vfat"}},
             Case{local + "/nas2/Arsiv", {false, "ext4"}},
             Case{local + "/nasx", {false, "ext4"}},
         }) {
        EXPECT_EQ(StorageCheck::IsNetworkPath(c.Path, mounts), c.Expected) << c.Path;
    }
    // With no mount to match, the result is the default StorageKind.
    EXPECT_EQ(StorageCheck::IsNetworkPath("/x", platform::MountTable()), StorageKind{});
}

// A link on the local disk that points into a share is the share.
TEST(StorageCheckTest, SymbolicLinksAreFollowedBeforeTheMountIsLookedUp) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir / "nas/Arsiv");
    std::filesystem::create_directory_symlink(dir / "nas", dir / "baglanti");
    platform::MountTable mounts({{"/", "ext4", "/dev/sda1"}, {(dir / "nas").string(), "cifs", "//s/x"}});
    // The last folder, yeni, does not exist, so resolving the link must cope with a missing end of
    // the path.
    EXPECT_EQ(StorageCheck::IsNetworkPath((dir / "baglanti/Arsiv/yeni").string(), mounts), (StorageKind{true, "cifs"}));
}

TEST(StorageCheckTest, TheSystemTableKnowsTheTempFolder) {
    // Without a table argument the system's mounts are used. The type differs between machines, so
    // only its presence is checked.
    StorageKind kind = StorageCheck::IsNetworkPath(std::filesystem::temp_directory_path().string());
    EXPECT_FALSE(kind.Kind.empty());
}

TEST(VelmaroPathsTest, HomeVariableWinsUnlessEmpty) {
    struct Case {
        const char* Home;
        const char* XdgData;
        const char* Expected;
    };
    const char* savedHome = std::getenv("HOME");
    // The value is copied because the setenv calls below may invalidate the pointer from getenv.
    std::string restoreHome = savedHome ? savedHome : "";
    // VELMARO_HOME is used as it stands, while the other bases get Velmaro appended. A relative
    // XDG_DATA_HOME is ignored in favour of the folder under HOME.
    for (const Case& c : {
             Case{"/veri/velmaro", nullptr, "/veri/velmaro"},
             Case{"", "/xdg/data", "/xdg/data/Velmaro"},
             Case{nullptr, "/xdg/data", "/xdg/data/Velmaro"},
             Case{nullptr, "goreli/yol", "/home/u/.local/share/Velmaro"},
             Case{nullptr, nullptr, "/home/u/.local/share/Velmaro"},
         }) {
        c.Home ? ::setenv("VELMARO_HOME", c.Home, 1) : ::unsetenv("VELMARO_HOME");
        c.XdgData ? ::setenv("XDG_DATA_HOME", c.XdgData, 1) : ::unsetenv("XDG_DATA_HOME");
        ::setenv("HOME", "/home/u", 1);
        EXPECT_EQ(VelmaroPaths::Dir(), c.Expected) << (c.Home ? c.Home : "unset");
    }
    ::unsetenv("VELMARO_HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", restoreHome.c_str(), 1);
}

// The data folder holds customers' names and phone numbers: made, or left by
// an earlier version open to others, it ends up the user's alone.
TEST(VelmaroPathsTest, TheDataFolderIsMadeAndKeptForItsOwnerAlone) {
    testing::TempDir dir;
    // With this mask a plainly created folder would get mode 0755, so the test passes only if
    // Create narrows the rights itself.
    const mode_t previous = ::umask(022);
    std::filesystem::create_directory(dir / "acik");
    std::filesystem::permissions(dir / "acik", std::filesystem::perms::all);
    // The first name also lacks its parent folder; the second exists already with mode 0777. Both
    // must end at 0700.
    for (const char* name : {"yeni/Velmaro", "acik"}) {
        SCOPED_TRACE(name);
        ::setenv("VELMARO_HOME", (dir / name).c_str(), 1);
        EXPECT_EQ(VelmaroPaths::Create(), dir / name);
        EXPECT_EQ(std::filesystem::status(dir / name).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
    }
    ::umask(previous);
    ::unsetenv("VELMARO_HOME");
}

}  // namespace
}  // namespace velmaro::archive
