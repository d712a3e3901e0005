#include "platform/HeldProgram.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/Digest.h"
#include "platform/ProgramSpawnPosix.h"
#include "platform/SystemError.h"

namespace velmaro::platform {
namespace {

// Kernels from 6.3 on want to be told that a memory file may be executed;
// older ones refuse the flag, and every memory file may be executed there.
#ifndef MFD_EXEC
constexpr unsigned kMfdExec = 0x0010U;
#else
constexpr unsigned kMfdExec = MFD_EXEC;
#endif

// The held copy can neither be written nor change its length, and its seals
// can no longer be lifted.
constexpr int kSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

int CreateMemoryFile() {
    constexpr unsigned flags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
    int fd = ::memfd_create("velmaro-kurulum", flags | kMfdExec);
    if (fd < 0 && errno == EINVAL) fd = ::memfd_create("velmaro-kurulum", flags);
    if (fd < 0) ThrowSystemError(errno, "memfd_create");
    return fd;
}

void WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) ThrowSystemError(errno, "write");
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

void CopyAll(int from, int to, const std::filesystem::path& path) {
    char buffer[64 * 1024];
    while (true) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowSystemError(errno, "read", path);
        if (got == 0) return;
        WriteAll(to, buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

HeldProgram HeldProgram::Hold(const std::filesystem::path& path) {
    Descriptor source(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (source.Get() < 0) ThrowSystemError(errno, "open", path);
    Descriptor held(CreateMemoryFile());
    CopyAll(source.Get(), held.Get(), path);
    if (::fcntl(held.Get(), F_ADD_SEALS, kSeals) != 0) ThrowSystemError(errno, "seal", path);
    return HeldProgram(held.Release());
}

HeldProgram::~HeldProgram() {
    if (fd_ >= 0) ::close(fd_);
}

HeldProgram::HeldProgram(HeldProgram&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HeldProgram& HeldProgram::operator=(HeldProgram&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

std::int64_t HeldProgram::Size() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) ThrowSystemError(errno, "fstat");
    return info.st_size;
}

std::string HeldProgram::Sha256Hex() const {
    Digest digest = Digest::Sha256();
    char buffer[64 * 1024];
    off_t offset = 0;
    while (true) {
        const ssize_t got = ::pread(fd_, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowSystemError(errno, "read");
        if (got == 0) return digest.FinalHex();
        digest.Update(std::string_view(buffer, static_cast<std::size_t>(got)));
        offset += got;
    }
}

int HeldProgram::Start(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder) const {
    // The program is reached through its descriptor, which it keeps under the
    // same number: an interpreted program (a script) is read by its
    // interpreter through that name after the start. It is its own name too,
    // so a program that reads itself again reads the held bytes.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    std::vector<std::string> argv{self};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return posix::SpawnDetached(self, std::move(argv), workingFolder, fd_);
}

}  // namespace velmaro::platform
