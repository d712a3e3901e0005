/*
 * Builds a comparable fingerprint of a file from one stat call. Links are followed, so the
 * identity is that of the target.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>

namespace velmaro::platform {

namespace {

std::int64_t Nanoseconds(const timespec& time) {
    // Widened before multiplying, so the product is computed in 64 bits: 2 s and 5 ns give
    // 2000000005.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                        static_cast<std::int64_t>(status.st_size), Nanoseconds(status.st_mtim),
                        Nanoseconds(status.st_ctim)};
}

}  // namespace velmaro::platform
