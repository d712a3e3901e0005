/*
 * Writes a new file through a POSIX descriptor, from exclusive creation over complete writes to
 * fsync and close, and turns each reported failure into an IoError.
 */
#include "updates/PartFile.h"

#include "core/contracts/Errors.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace velmaro::updates {

namespace {

// Takes its reason from errno, so call it straight after the failed call.
[[noreturn]] void Fail(const char* what, const std::filesystem::path& path) {
    throw IoError(std::string(what) + " " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

PartFile::PartFile(const std::filesystem::path& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        Fail("dosya oluşturulamadı:", path_);
    }
}

PartFile::~PartFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void PartFile::Write(std::span<const std::uint8_t> bytes) {
    // write may accept only part: 4096 of 10000 bytes leave 5904 for the next round. An
    // interrupted call is repeated with the same bytes.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("dosyaya yazılamadı:", path_);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

void PartFile::SyncAndClose() {
    if (::fsync(fd_) != 0) {
        Fail("dosya diske yazılamadı:", path_);
    }
    // Cleared before close, so the destructor does not close the descriptor again if close fails.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        Fail("dosya kapatılamadı:", path_);
    }
}

}  // namespace velmaro::updates
