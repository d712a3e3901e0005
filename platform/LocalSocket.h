#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmaro::platform {

// The effective user id of this process.
std::uint32_t EffectiveUserId();

// Where a per-user local socket named `name` lives: "$XDG_RUNTIME_DIR/<name>.sock"
// when that folder is set, absolute and private to this user; else "sock" in a
// folder "<name>-<uid>" of the system's temporary folder, created with mode
// 0700. A fallback folder that is a link, belongs to another user or is open
// to others is refused with AccessDeniedError: it could be a planted trap.
std::filesystem::path LocalSocketPath(std::string_view name);

// One connected end of a local stream socket. Sending never raises SIGPIPE.
class LocalStream {
public:
    enum class ReadResult { Data, Timeout, Closed };

    explicit LocalStream(int fd) : fd_(fd) {}
    ~LocalStream();
    LocalStream(LocalStream&& other) noexcept;
    LocalStream& operator=(LocalStream&& other) noexcept;
    LocalStream(const LocalStream&) = delete;
    LocalStream& operator=(const LocalStream&) = delete;

    // Sends every byte; false when the peer is gone or the send failed.
    bool SendAll(std::string_view bytes);
    // Waits at most timeoutMs for bytes and appends what arrived. Closed also
    // stands for a failed read.
    ReadResult Receive(std::string& into, int timeoutMs);
    // The user id of the process at the other end; nothing when unknown.
    std::optional<std::uint32_t> PeerUserId() const;
    // Ends both directions, so that a Receive of another thread returns.
    void Shutdown();

private:
    int fd_ = -1;
};

// A listening local stream socket for clients of this user. Binding removes a
// stale socket file first: the caller must hold the program's single-instance
// lock. The socket file is made under umask 077 (mode 0600).
class LocalListener {
public:
    static LocalListener Bind(const std::filesystem::path& path);
    ~LocalListener();
    LocalListener(LocalListener&& other) noexcept;
    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;
    LocalListener& operator=(LocalListener&&) = delete;

    // The next client, or nothing when none came within timeoutMs.
    std::optional<LocalStream> Accept(int timeoutMs);

private:
    explicit LocalListener(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Connects within timeoutMs; nothing when no server answers at the path.
std::optional<LocalStream> ConnectLocal(const std::filesystem::path& path, int timeoutMs);

}  // namespace velmaro::platform
