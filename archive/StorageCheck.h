#pragma once

#include <string>

#include "platform/MountTable.h"

namespace velmaro::archive {

// Whether a path lies on a network share, and what kind of storage it is.
struct StorageKind {
    bool IsNetwork = false;
    // "UNC" for a "//" or "\\" path, else the file-system name ("ext4",
    // "cifs", ...); empty when nothing was determined.
    std::string Kind;

    bool operator==(const StorageKind&) const = default;
};

struct StorageCheck {
    // The path is resolved through symbolic links (as far as it exists)
    // before its mount is looked up, so a link into a share counts as the share.
    static StorageKind IsNetworkPath(const std::string& path);
    static StorageKind IsNetworkPath(const std::string& path, const platform::MountTable& mounts);
};

}  // namespace velmaro::archive
