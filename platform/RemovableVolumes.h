#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro::platform {

// A mounted file system on removable media (a memory card, a USB stick).
struct RemovableVolume {
    std::string Root;    // mount point, escapes decoded
    std::string Device;  // kernel name of the block device, such as "sdb1" or "mmcblk0p1"
    std::string Label;   // volume label; empty when it has none or it cannot be read

    bool operator==(const RemovableVolume&) const = default;
};

// Where the system tells about its mounts and block devices; tests point these
// at trees of their own.
struct VolumeSystem {
    std::filesystem::path MountInfo = "/proc/self/mountinfo";
    std::filesystem::path SysClassBlock = "/sys/class/block";
    std::filesystem::path ByLabel = "/dev/disk/by-label";
    // Where the desktop's automounter puts user media (Debian, then Fedora/Arch).
    std::vector<std::filesystem::path> AutoMountRoots = {"/media", "/run/media"};
};

// The removable volumes mounted now, in mount order. A mount counts when its
// block device (or the disk of its partition) is marked removable or sits on a
// USB or memory-card bus, or when the automounter mounted it under one of its
// roots. Read afresh on every call: mounts do not show in inotify, and reading
// the mount table once a second costs next to nothing.
class RemovableVolumes {
public:
    explicit RemovableVolumes(VolumeSystem system = {}) : system_(std::move(system)) {}

    std::vector<RemovableVolume> List() const;

    // A name of the by-label folder as the label it stands for: udev writes
    // bytes it keeps out of file names as "\xHH".
    static std::string DecodeLabelName(std::string_view name);

private:
    VolumeSystem system_;
};

}  // namespace velmaro::platform
