#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "archive/MoverStatus.h"

namespace velmaro::archive {

// Cuts a byte stream into lines ended by LF. A CR before the LF and a UTF-8
// byte-order mark at the start of the stream are dropped. A line that grows
// beyond the cap ends the stream: its sender is misbehaving.
class LineSplitter {
public:
    explicit LineSplitter(std::size_t maxLineBytes) : max_(maxLineBytes) {}
    // Calls onLine for every line completed by these bytes; false once a line
    // is longer than the cap (nothing more is delivered after that).
    bool Feed(std::string_view bytes, const std::function<void(std::string_view)>& onLine);

private:
    std::size_t max_;
    std::string pending_;
    bool started_ = false;
    bool broken_ = false;
};

// A caller's wish for an immediate pass. It stays pending until the wake line
// has really been sent, so a failed send does not lose it.
class MoverWake {
public:
    void Request() { requested_.fetch_add(1); }
    bool Pending() const { return requested_.load() != sent_.load(); }
    std::uint64_t Requested() const { return requested_.load(); }
    // Marks every request up to `requested` (a value of Requested()) as sent.
    void MarkSent(std::uint64_t requested) { sent_.store(requested); }

private:
    std::atomic<std::uint64_t> requested_{0};
    std::atomic<std::uint64_t> sent_{0};
};

struct MoverIpcTimings {
    int ConnectMs = 1000;  // limit of one connection attempt
    int SilenceMs = 3000;  // no line for this long: the mover is lost
    int RetryMs = 2000;    // wait after a loss before the next attempt
};

// The link between the job mover and the programs that follow it: a local
// stream socket of the user, status lines from the mover once a second, and
// the wake line "simdi" from a client.
struct MoverIpc {
    static constexpr std::string_view SocketName = "velmaro-mostrel";
    static constexpr std::string_view WakeLine = "simdi";
    // A status line is a few hundred bytes; long paths and messages are escaped
    // six bytes a character, so the client allows plenty.
    static constexpr std::size_t MaxStatusLineBytes = 64 * 1024;
    // Clients send only the wake line.
    static constexpr std::size_t MaxClientLineBytes = 256;

    static std::filesystem::path SocketPath();
    // Whether a client line asks for a pass: "simdi" with white space around it.
    static bool IsWakeLine(std::string_view line);

    // Follows the mover of this user until the stop: every line received goes
    // to onStatus parsed (nothing for a line that is not a status), a lost or
    // missing mover as nothing, then a new attempt after the retry wait. A
    // pending wake is sent after a line. A server of another user is never
    // believed. A stop between reads reports nothing once more and ends.
    static void Watch(const std::function<void(std::optional<MoverStatus>)>& onStatus, MoverWake& wake,
                      std::stop_token stop, const MoverIpcTimings& timings = {});
};

}  // namespace velmaro::archive
