/*
 * Lists the mounted volumes on removable media by joining three sources. The mount table gives the
 * candidates in order, sysfs or the automount folders decide which of them count, and the by-label
 * links supply the names. The kernel's device name, such as "sdb1", is the key that ties the three
 * together.
 */
#include <map>
#include <system_error>

#include "base/WholeFile.h"
#include "platform/MountTable.h"
#include "platform/RemovableVolumes.h"

namespace velmaro::platform {
namespace {

namespace fs = std::filesystem;

// Only the first character is compared, because sysfs ends its values with a newline.
bool FileSaysOne(const fs::path& file) {
    const auto text = WholeFile::TryRead(file);
    return text && !text->empty() && (*text)[0] == '1';
}

// The device's own entry in the kernel's device tree (for a partition, the
// disk holds the removable flag) and the bus it hangs on.
bool IsRemovableDevice(const fs::path& classBlock, const std::string& device) {
    std::error_code ec;
    // The class entry is a symbolic link. Its resolved path lies in the device tree, where a
    // partition's parent is its disk and the folders above name the bus; the plain class path
    // would show neither.
    const fs::path entry = fs::canonical(classBlock / device, ec);
    if (ec) return false;
    const fs::path disk = fs::exists(entry / "partition", ec) ? entry.parent_path() : entry;
    if (FileSaysOne(disk / "removable")) return true;
    // Card readers on a USB or MMC bus often report fixed media.
    const std::string tree = entry.string();
    return tree.find("/usb") != std::string::npos || tree.find("/mmc_host/") != std::string::npos;
}

// The added slash keeps "/media" from matching "/mediafiles/card". The root itself does not count
// as being under it.
bool IsUnder(const fs::path& root, const std::string& mountPoint) {
    const std::string base = root.lexically_normal().string();
    if (base.empty()) return false;
    const std::string prefix = base.back() == '/' ? base : base + "/";
    return mountPoint.size() > prefix.size() && mountPoint.compare(0, prefix.size(), prefix) == 0;
}

// Device kernel name -> label, from the symbolic links that udev keeps per label.
std::map<std::string, std::string> LabelsByDevice(const fs::path& byLabel) {
    std::map<std::string, std::string> labels;
    std::error_code ec;
    // The shared error code ends the loop, so a missing folder gives an empty map.
    for (fs::directory_iterator it(byLabel, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(it->path(), linkError);
        if (linkError) continue;
        // A link target such as "../../sdb1" leaves the key "sdb1". When two labels point to one
        // device, the first one read stays.
        labels.emplace(target.filename().string(), RemovableVolumes::DecodeLabelName(it->path().filename().string()));
    }
    return labels;
}

}  // namespace

std::vector<RemovableVolume> RemovableVolumes::List() const {
    std::vector<RemovableVolume> volumes;
    std::map<std::string, std::string> labels;
    bool labelsRead = false;
    const MountTable mounts = MountTable::Load(system_.MountInfo);
    for (const MountEntry& mount : mounts.Entries()) {
        // Skips mounts without a device node, such as tmpfs and network shares.
        if (mount.Source.rfind("/dev/", 0) != 0) continue;
        const std::string device = fs::path(mount.Source).filename().string();
        bool removable = IsRemovableDevice(system_.SysClassBlock, device);
        for (const fs::path& root : system_.AutoMountRoots) {
            removable = removable || IsUnder(root, mount.MountPoint);
        }
        if (!removable) continue;
        // The labels are read at the first removable volume and kept for the rest of this call, so
        // a call that finds none never opens the folder.
        if (!labelsRead) {
            labels = LabelsByDevice(system_.ByLabel);
            labelsRead = true;
        }
        const auto label = labels.find(device);
        volumes.push_back({mount.MountPoint, device, label == labels.end() ? std::string() : label->second});
    }
    return volumes;
}

}  // namespace velmaro::platform
