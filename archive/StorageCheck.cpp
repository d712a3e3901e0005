/*
 * Classifies a path as network or other storage. The one-argument form loads the mount table and
 * passes it on; the other form tests the spelling first, then resolves the path and compares the
 * type of its mount with a fixed list. A path that cannot be made absolute, or that no mount
 * contains, gives the default result: not network, kind empty.
 */
#include "archive/StorageCheck.h"

#include <array>
#include <filesystem>
#include <string_view>

#include "base/AsciiText.h"

namespace velmaro::archive {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 13> NetworkFileSystems{"smbfs", "nfs",   "nfs4",         "cifs",  "smb2",
                                                              "smb3",  "afpfs", "webdav",       "davfs", "fuse.sshfs",
                                                              "9p",    "ncpfs", "fuse.smbnetfs"};

bool StartsWithTwoSlashes(std::string_view path) {
    return path.size() >= 2 && ((path[0] == '\\' && path[1] == '\\') || (path[0] == '/' && path[1] == '/'));
}

}  // namespace

StorageKind StorageCheck::IsNetworkPath(const std::string& path) {
    return IsNetworkPath(path, platform::MountTable::Load());
}

StorageKind StorageCheck::IsNetworkPath(const std::string& path, const platform::MountTable& mounts) {
    // Decided on the raw text alone, before the path is resolved.
    if (StartsWithTwoSlashes(path)) {
        return StorageKind{true, "UNC"};
    }
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) {
        return StorageKind{};
    }
    fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error) {
        // The fallback only folds "." and ".." in the text; symbolic links stay unresolved.
        resolved = absolute.lexically_normal();
    }
    auto mount = mounts.Containing(resolved);
    if (!mount) {
        return StorageKind{};
    }
    std::string kind = mount->FsType;
    std::string lower = ascii::ToLower(kind);
    for (std::string_view name : NetworkFileSystems) {
        // Whole names are compared, so "fuse.sshfs" matches but plain "fuse" does not. The result
        // keeps the mount's own spelling.
        if (lower == name) {
            return StorageKind{true, kind};
        }
    }
    return StorageKind{false, kind};
}

}  // namespace velmaro::archive
