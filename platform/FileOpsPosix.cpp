#include "platform/FileOps.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SystemError.h"

namespace velmaro::platform {
namespace {

// Each lost attempt needs a clean-up to strike in the microseconds between two
// system calls, so a few attempts are plenty.
constexpr int MaxCreateAttempts = 8;

int Fd(FileHandle file) {
    return static_cast<int>(file);
}

int OpenRetrying(const std::filesystem::path& path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Syncs a folder so that a rename inside it survives a power cut. Some file
// systems cannot sync folders and say so with EINVAL; that is not an error.
void SyncFolder(const std::filesystem::path& folder) {
    int fd = OpenRetrying(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ThrowSystemError(errno, "open folder", folder);
    }
    int result = ::fsync(fd);
    int error = errno;
    ::close(fd);
    if (result != 0 && error != EINVAL) {
        ThrowSystemError(error, "fsync folder", folder);
    }
}

class PosixFileOps final : public FileOps {
public:
    explicit PosixFileOps(mode_t createMode) : createMode_(createMode) {}

    FileHandle CreateNew(const std::filesystem::path& path) override {
        // The lock tells a concurrent temp clean-up that this file is in use. Between
        // the creation and the lock, a clean-up in another process may lock the new
        // file itself and unlink it: then the lock waits for that clean-up to let go,
        // the file turns out to have no name left, and the name is created afresh.
        for (int attempt = 1;; ++attempt) {
            int fd = OpenRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode_);
            if (fd < 0) {
                ThrowSystemError(errno, "create", path);
            }
            int locked;
            do {
                locked = ::flock(fd, LOCK_EX);
            } while (locked != 0 && errno == EINTR);
            struct stat status {};
            if (locked != 0 || ::fstat(fd, &status) != 0) {
                int error = errno;
                ::close(fd);
                ::unlink(path.c_str());
                ThrowSystemError(error, "lock", path);
            }
            if (status.st_nlink > 0) {
                return fd;
            }
            ::close(fd);
            if (attempt == MaxCreateAttempts) {
                ThrowSystemError(ENOENT, "create", path);
            }
        }
    }

    FileHandle OpenRead(const std::filesystem::path& path) override {
        int fd = OpenRetrying(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            ThrowSystemError(errno, "open", path);
        }
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return fd;
    }

    void Write(FileHandle file, std::span<const std::byte> bytes) override {
        while (!bytes.empty()) {
            ssize_t written = ::write(Fd(file), bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                ThrowSystemError(errno, "write");
            }
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
    }

    std::size_t Read(FileHandle file, std::span<std::byte> bytes) override {
        for (;;) {
            ssize_t got = ::read(Fd(file), bytes.data(), bytes.size());
            if (got >= 0) {
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR) {
                ThrowSystemError(errno, "read");
            }
        }
    }

    void Sync(FileHandle file) override {
        if (::fsync(Fd(file)) != 0) {
            ThrowSystemError(errno, "fsync");
        }
    }

    void DropCache(FileHandle file) override { ::posix_fadvise(Fd(file), 0, 0, POSIX_FADV_DONTNEED); }

    void Close(FileHandle file) override {
        // Network file systems report delayed write errors here.
        if (::close(Fd(file)) != 0 && errno != EINTR) {
            ThrowSystemError(errno, "close");
        }
    }

    void Replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) {
            const int error = errno;
            ThrowSystemError(error, "rename " + from.string() + " ->", to);
        }
        SyncFolder(to.parent_path().empty() ? std::filesystem::path(".") : to.parent_path());
    }

    bool Remove(const std::filesystem::path& path) override {
        if (::unlink(path.c_str()) == 0) {
            return true;
        }
        if (errno == ENOENT) {
            return false;
        }
        ThrowSystemError(errno, "unlink", path);
    }

    bool RemoveIfUnused(const std::filesystem::path& path) override {
        int fd = OpenRetrying(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            if (errno == ENOENT) {
                return false;
            }
            ThrowSystemError(errno, "open", path);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) {
                return false;
            }
            ThrowSystemError(error, "lock", path);
        }
        // Unlinking while holding the lock: a writer cannot start on this name
        // again because its creation is exclusive.
        int result = ::unlink(path.c_str());
        int error = errno;
        ::close(fd);
        if (result != 0 && error != ENOENT) {
            ThrowSystemError(error, "unlink", path);
        }
        return result == 0;
    }

    void CreateFolders(const std::filesystem::path& path) override {
        std::error_code error;
        std::filesystem::create_directories(path, error);
        if (error) {
            ThrowSystemError(error, "create folder", path);
        }
    }

private:
    mode_t createMode_;
};

}  // namespace

bool RestrictToOwner(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) == 0) {
        return false;
    }
    return ::chmod(path.c_str(), info.st_mode & 0700) == 0;
}

FileOps& SystemFileOps(FileAccess access) {
    static PosixFileOps shared(0666);
    static PosixFileOps ownerOnly(0600);
    return access == FileAccess::OwnerOnly ? ownerOnly : shared;
}

}  // namespace velmaro::platform
