#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace velmaro::platform {

// What tells one state of a file from another without reading it: which file it
// is, its size, and when its contents and its metadata last changed. Any write
// changes the change time, and no ordinary tool can set that time back.
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    std::int64_t ChangedNs = 0;

    bool operator==(const FileIdentity&) const = default;
};

// Nothing when the file is missing or cannot be examined.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

}  // namespace velmaro::platform
