/*
 * Builds a small imitation of the system's device files in a temporary folder and checks which
 * mounts are listed as removable volumes, and with which labels. Disk and Label write the device
 * side, each test writes its own mount table, and the list is then read through the paths held in
 * System. Label decoding is also checked on its own, without the folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/RemovableVolumes.h"
#include "tests/support/TempDir.h"

namespace velmaro::platform {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A machine in a folder: a mount table, the kernel's block-device entries (a
// class link per device into a device tree) and udev's labels.
struct FakeMachine {
    // Root must stay declared before System: members are initialised in this order, and the paths
    // of System are built from Root.
    testing::TempDir Root;
    VolumeSystem System{
        Root / "mountinfo", Root / "sys/class/block", Root / "dev/disk/by-label", {Root / "media", Root / "run/media"}};

    // A disk at tree (below sys/devices) with one partition "<disk><part>".
    void Disk(const std::string& tree, const std::string& disk, const std::string& partition, bool removable) {
        // The partition folder lies inside the disk's folder, and the class link leads to the
        // partition. The "removable" flag is therefore found one level above the link's target, as
        // in the kernel's tree.
        const fs::path diskDir = Root / "sys/devices" / tree / "block" / disk;
        Write(diskDir / "removable", removable ? "1\n" : "0\n");
        Write(diskDir / partition / "partition", "1\n");
        fs::create_directories(System.SysClassBlock);
        fs::create_directory_symlink(diskDir / partition, System.SysClassBlock / partition);
    }
    void Label(const std::string& name, const std::string& device) {
        fs::create_directories(System.ByLabel);
        // The link dangles, since no device node is made here; only its target text ties the label
        // to the device.
        fs::create_symlink("../../" + device, System.ByLabel / name);
    }
};

TEST(RemovableVolumes, ListsMountsOfRemovableDevicesAndOfTheAutomounterWithTheirLabels) {
    FakeMachine m;
    m.Disk("pci0000:00/ata1/host0", "sda", "sda1", false);
    m.Disk("pci0000:00/ata2/host1", "sdb", "sdb1", true);
    m.Disk("pci0000:00/usb1/1-1/host2", "sdc", "sdc1", false);  // a USB reader reporting fixed media
    m.Disk("platform/mmc_host/mmc0/mmc0:0001", "mmcblk0", "mmcblk0p1", false);
    m.Label("EOS\\x20DIGITAL", "sdb1");
    m.Label("SYSTEM", "sda1");
    const std::string media = (m.Root / "media").string();
    // The root is left out although sda1 has a label: its disk is fixed. loop0 has no device entry
    // and is listed for its place below the media folder. The tmpfs there has no device under /dev
    // and is not, and "mediax" shares only the first letters of the folder's name.
    Write(m.System.MountInfo, "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "30 22 8:17 / /mnt/EOS\\040DIGITAL rw - vfat /dev/sdb1 rw\n"
                              "31 22 8:33 / /mnt/usb rw - exfat /dev/sdc1 rw\n"
                              "32 22 179:1 / /mnt/sd rw - vfat /dev/mmcblk0p1 rw\n"
                              "33 22 7:0 / " +
                                  media +
                                  "/u/KART rw - vfat /dev/loop0 rw\n"
                                  "34 22 0:40 / " +
                                  media +
                                  "/u/tmp rw - tmpfs tmpfs rw\n"
                                  "35 22 8:2 / " +
                                  media + "x/u/other rw - ext4 /dev/sda2 rw\n");

    const std::vector<RemovableVolume> volumes = RemovableVolumes(m.System).List();
    // Volumes come in mount table order, with an empty label where udev has none.
    EXPECT_EQ(volumes, (std::vector<RemovableVolume>{{"/mnt/EOS DIGITAL", "sdb1", "EOS DIGITAL"},
                                                     {"/mnt/usb", "sdc1", ""},
                                                     {"/mnt/sd", "mmcblk0p1", ""},
                                                     {media + "/u/KART", "loop0", ""}}));
}

TEST(RemovableVolumes, NothingWhenTheSystemFilesAreMissing) {
    FakeMachine m;
    EXPECT_TRUE(RemovableVolumes(m.System).List().empty());
}

TEST(RemovableVolumes, LabelNamesDecodeHexEscapesOnly) {
    struct Case {
        const char* Name;
        const char* Label;
    };
    // An escape takes exactly two hex digits, so in "a\x2fb" the b stays text. One digit or a
    // non-hex one leaves the text unchanged. Of two backslashes the first is kept and the second
    // opens the escape, and two escaped bytes may form one UTF-8 letter.
    for (const Case& c : {Case{"EOS\\x20DIGITAL", "EOS DIGITAL"}, Case{"a\\x2fb", "a/b"}, Case{"tail\\x2", "tail\\x2"},
                          Case{"bad\\xZZ", "bad\\xZZ"}, Case{"\\\\x41", "\\A"}, Case{"Kart\\xc4\\xb1", "Kartı"}}) {
        EXPECT_EQ(RemovableVolumes::DecodeLabelName(c.Name), c.Label) << c.Name;
    }
}

}  // namespace
}  // namespace velmaro::platform
