/*
 * Renames without overwriting, then flushes the folders whose entries changed so that the move
 * survives a power cut. The rename comes first and the flushes follow through a short-lived
 * Descriptor. Failures leave as IoError with the errno value and its text.
 */
#include "platform/FileMoves.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/Errors.h"

namespace velmaro::platform {

namespace {

[[noreturn]] void ThrowErrno(const std::string& what, const std::filesystem::path& path, int error) {
    throw IoError(what + " başarısız (" + std::to_string(error) + ", " + std::strerror(error) + "): " + path.string());
}

class Descriptor {
public:
    Descriptor(const std::filesystem::path& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC)) {
        // A throwing constructor runs no destructor, so close never sees a negative descriptor.
        if (fd_ < 0) ThrowErrno("open", path, errno);
    }
    ~Descriptor() { ::close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

void FlushFolder(const std::filesystem::path& folder) {
    // A bare name such as "a.txt" has an empty parent, which open would refuse; "." stands for it.
    Descriptor dir(folder.empty() ? std::filesystem::path(".") : folder, O_RDONLY | O_DIRECTORY);
    // Some file systems cannot flush a folder; the rename itself has happened.
    if (::fsync(dir.Get()) != 0 && errno != EINVAL) ThrowErrno("fsync", folder, errno);
}

}  // namespace

void MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The kernel checks for the target and renames in one step, so no other process can create it
    // in between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        ThrowErrno("rename", to, errno);
    }
    FlushFolder(to.parent_path());
    if (from.parent_path() != to.parent_path()) FlushFolder(from.parent_path());
}

}  // namespace velmaro::platform
