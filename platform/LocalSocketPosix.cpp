/*
 * Carries byte streams between processes of one machine over Unix sockets. A server passes the
 * path from LocalSocketPath to Bind and takes clients from Accept; a client gives the same path to
 * ConnectLocal, and both ends then talk through a LocalStream. Each object owns one descriptor,
 * with -1 marking a moved-from one. Waiting goes through WaitFor, which hides interruptions by
 * signals. Setting up the path or the listener throws on failure, while a running connection
 * reports trouble through return values.
 */
#include "platform/LocalSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Errors.h"
#include "platform/Environment.h"
#include "platform/SystemError.h"

namespace velmaro::platform {
namespace {

void CloseQuietly(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

sockaddr_un Address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // The terminating zero must fit as well: with the 108 bytes that Linux gives sun_path, 107
    // characters are the longest path.
    if (text.size() >= sizeof(address.sun_path)) {
        throw IoError("soket yolu çok uzun: " + text);
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// A folder that only this user can enter: ours, a real folder and not a link,
// no access for group or others.
bool IsPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    // lstat looks at a link itself, so a link to a private folder fails the S_ISDIR test. Mode
    // 0755 leaves 055 under the mask and is refused; 0700 leaves 0.
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

// Gives 0 on timeout, a negative number on failure and a positive one when the descriptor is
// ready. A hang-up or error also counts as ready, even if not asked for, so callers learn the
// outcome from their next call on the socket.
int WaitFor(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

}  // namespace

std::uint32_t EffectiveUserId() {
    return ::geteuid();
}

std::filesystem::path LocalSocketPath(std::string_view name) {
    auto runtime = EnvironmentValue("XDG_RUNTIME_DIR");
    // A runtime folder that fails one of these tests is no error; the temporary folder is used
    // instead.
    if (runtime && !runtime->empty() && std::filesystem::path(*runtime).is_absolute() && IsPrivateFolder(*runtime)) {
        return std::filesystem::path(*runtime) / (std::string(name) + ".sock");
    }
    std::error_code ignored;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ignored);
    if (temp.empty()) {
        temp = "/tmp";
    }
    // The user id keeps users apart in the shared folder: name "demo" and id 1000 give
    // "demo-1000".
    std::filesystem::path folder = temp / (std::string(name) + "-" + std::to_string(::geteuid()));
    // An existing folder is the normal case after the first call. Whoever made it, the check below
    // decides whether it is used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        ThrowSystemError(errno, "mkdir", folder);
    }
    if (!IsPrivateFolder(folder)) {
        throw AccessDeniedError("soket klasörü güvenli değil: " + folder.string());
    }
    return folder / "sock";
}

LocalStream::~LocalStream() {
    CloseQuietly(fd_);
}

LocalStream::LocalStream(LocalStream&& other) noexcept : fd_(other.fd_) {
    // With -1 left behind, the source's destructor closes nothing and the descriptor has one
    // owner.
    other.fd_ = -1;
}

LocalStream& LocalStream::operator=(LocalStream&& other) noexcept {
    if (this != &other) {
        // The old connection must be closed before its number is overwritten, or the descriptor
        // would leak.
        CloseQuietly(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool LocalStream::SendAll(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        // Streams from ConnectLocal are non-blocking, so a full send buffer shows up here. The
        // wait has no time limit and ends when the peer reads or goes away.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (WaitFor(fd_, POLLOUT, -1) <= 0) {
                return false;
            }
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        // A send may take only part: of 10 bytes with 4 sent, the next round offers the last 6.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

LocalStream::ReadResult LocalStream::Receive(std::string& into, int timeoutMs) {
    int ready = WaitFor(fd_, POLLIN, timeoutMs);
    if (ready == 0) {
        return ReadResult::Timeout;
    }
    if (ready < 0) {
        return ReadResult::Closed;
    }
    char buffer[4096];
    ssize_t got = 0;
    do {
        // One call takes at most 4096 bytes; the rest stays queued for the next Receive.
        // MSG_DONTWAIT keeps the timeout honest if the data is gone despite the poll.
        got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return ReadResult::Timeout;
    }
    // Zero means that the peer has ended its side and all queued bytes were read.
    if (got <= 0) {
        return ReadResult::Closed;
    }
    into.append(buffer, static_cast<std::size_t>(got));
    return ReadResult::Data;
}

std::optional<std::uint32_t> LocalStream::PeerUserId() const {
    // The kernel fills these in itself, so the peer cannot claim another user id in what it sends.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::nullopt;
    }
    return credentials.uid;
}

void LocalStream::Shutdown() {
    ::shutdown(fd_, SHUT_RDWR);
}

LocalListener LocalListener::Bind(const std::filesystem::path& path) {
    // Done before a descriptor exists, so a path that is too long throws with nothing to close and
    // the old socket file untouched.
    sockaddr_un address = Address(path);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ThrowSystemError(errno, "socket", path);
    }
    ::unlink(path.c_str());
    // bind creates the file with 0777 less the mask, here 0700, so it is never open to others, not
    // even before the chmod. The mask belongs to the whole process and is put back right after.
    mode_t previous = ::umask(077);
    int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    int bindError = errno;
    ::umask(previous);
    if (bound != 0) {
        ::close(fd);
        ThrowSystemError(bindError, "bind", path);
    }
    // Sockets are made executable too; read and write is all a client needs.
    ::chmod(path.c_str(), 0600);
    // Clients are refused until listen succeeds, so the file has its final mode before the first
    // one connects.
    if (::listen(fd, 16) != 0) {
        int error = errno;
        ::close(fd);
        ThrowSystemError(error, "listen", path);
    }
    return LocalListener(fd);
}

LocalListener::~LocalListener() {
    CloseQuietly(fd_);
}

LocalListener::LocalListener(LocalListener&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

std::optional<LocalStream> LocalListener::Accept(int timeoutMs) {
    if (WaitFor(fd_, POLLIN, timeoutMs) <= 0) {
        return std::nullopt;
    }
    int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
        // A failed accept looks like a timeout to the caller, which can simply call again.
        return std::nullopt;
    }
    return LocalStream(client);
}

std::optional<LocalStream> ConnectLocal(const std::filesystem::path& path, int timeoutMs) {
    sockaddr_un address = Address(path);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    // Owns the descriptor from here on, so the early returns below close it.
    LocalStream stream(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return stream;
    }
    if (errno != EINPROGRESS && errno != EAGAIN) {
        return std::nullopt;
    }
    if (WaitFor(fd, POLLOUT, timeoutMs) <= 0) {
        return std::nullopt;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        return std::nullopt;
    }
    return stream;
}

}  // namespace velmaro::platform
