/*
 * Takes a non-blocking flock on a file and ties it to the object's life through its descriptor.
 * The lock belongs to this opening of the file, so a second TryAcquire in the same process also
 * gets nothing.
 */
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/SystemError.h"

namespace velmaro::platform {

std::optional<InstanceLock> InstanceLock::TryAcquire(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        ThrowSystemError(errno, "open", file);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may overwrite errno.
        int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return std::nullopt;
        }
        ThrowSystemError(error, "flock", file);
    }
    return InstanceLock(fd);
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) {
    // The emptied source must not close the descriptor, which would drop the lock.
    other.fd_ = -1;
}

}  // namespace velmaro::platform
