/*
 * Turns the answer of statvfs into a byte count.
 */
#include "platform/DiskSpace.h"

#include <sys/statvfs.h>

namespace velmaro::platform {

std::optional<std::int64_t> AvailableBytes(const std::filesystem::path& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 give 4096000.
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

}  // namespace velmaro::platform
