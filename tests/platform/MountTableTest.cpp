/*
 * Parses a made-up mount table and asks it which mount holds a given path, then reads the running
 * system's own table. The parsing and lookup tests share one text, so a line added to it changes
 * the entry count, the indexes and the expected file systems.
 */
#include <gtest/gtest.h>

#include "platform/MountTable.h"

namespace velmaro::platform {
namespace {

// Eight lines, six of them kept: the one without fields and the one with a relative mount point
// are dropped. Zero, one or two optional fields stand before the lone hyphen, so the type has to
// be found from the hyphen, not from a fixed column.
constexpr const char* MountInfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "35 22 0:30 / /mnt/nas rw,relatime shared:20 - cifs //server/share rw,vers=3.0\n"
    "36 22 0:31 / /mnt/nas2 rw,relatime - nfs4 server:/export rw\n"
    "37 22 0:32 / /media/u/My\\040Disk rw,relatime shared:21 master:3 - vfat /dev/sdb1 rw\n"
    "38 22 0:33 / /home/u/uzak rw - fuse.sshfs u@host: rw\n"
    "garbage line\n"
    "39 22 0:34 / /mnt/nas rw - ext4 /dev/sdc1 rw\n"
    "40 22 0:35 / relative rw - ext4 /dev/sdd1 rw\n";

TEST(MountTableTest, ParsesMountInfoWithEscapesAndOptionalFields) {
    MountTable table = MountTable::Parse(MountInfo);
    ASSERT_EQ(table.Entries().size(), 6u);
    EXPECT_EQ(table.Entries()[0], (MountEntry{"/", "ext4", "/dev/sda1"}));
    EXPECT_EQ(table.Entries()[1], (MountEntry{"/mnt/nas", "cifs", "//server/share"}));
    EXPECT_EQ(table.Entries()[3], (MountEntry{"/media/u/My Disk", "vfat", "/dev/sdb1"}));
}

TEST(MountTableTest, ContainingPicksTheLongestWholeComponentPrefix) {
    MountTable table = MountTable::Parse(MountInfo);
    struct Case {
        const char* Path;
        const char* FsType;
    };
    for (const Case& c : {
             Case{"/mnt/nas2/Arsiv", "nfs4"},  // not /mnt/nas
             Case{"/mnt/nasx/Arsiv", "ext4"},  // the root
             Case{"/mnt/nas/Arsiv", "ext4"},   // the later mount hides the share
             Case{"/mnt/nas", "ext4"},
             Case{"/media/u/My Disk/Velmaro", "vfat"},
             Case{"/home/u/uzak/../x", "ext4"},  // normalised first
             Case{"/home/u/uzak/", "fuse.sshfs"},
         }) {
        auto mount = table.Containing(c.Path);
        ASSERT_TRUE(mount) << c.Path;
        EXPECT_EQ(mount->FsType, c.FsType) << c.Path;
    }
    // A default table lacks even the root entry, so the lookup comes back empty.
    EXPECT_FALSE(MountTable().Containing("/x"));
}

TEST(MountTableTest, LoadsTheSystemTable) {
    MountTable table = MountTable::Load();
    auto root = table.Containing("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->MountPoint, "/");
    // A missing file gives an empty table, not an exception.
    EXPECT_TRUE(MountTable::Load("/yok/mountinfo").Entries().empty());
}

}  // namespace
}  // namespace velmaro::platform
