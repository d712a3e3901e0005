#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro::platform {

// One mounted file system.
struct MountEntry {
    std::string MountPoint;  // absolute folder, escapes decoded
    std::string FsType;      // "ext4", "cifs", "fuse.sshfs", ...
    std::string Source;      // device or share

    bool operator==(const MountEntry&) const = default;
};

// The file systems mounted for this process, in mount order.
class MountTable {
public:
    MountTable() = default;
    explicit MountTable(std::vector<MountEntry> entries) : entries_(std::move(entries)) {}

    // Reads the text of a Linux mountinfo file; malformed lines are skipped.
    static MountTable Parse(std::string_view mountinfo);
    // Reads the system's table (a file so that tests can pass their own).
    static MountTable Load(const std::filesystem::path& mountinfo = "/proc/self/mountinfo");

    const std::vector<MountEntry>& Entries() const { return entries_; }

    // The mount that holds an absolute path: the longest mount point that is
    // a whole-component prefix of it; of several mounts on one point the
    // latest, which hides the others.
    std::optional<MountEntry> Containing(const std::filesystem::path& absolute) const;

private:
    std::vector<MountEntry> entries_;
};

}  // namespace velmaro::platform
