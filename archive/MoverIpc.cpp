/*
 * Follows a status stream over a local socket and reconnects after each loss. Watch connects,
 * checks the peer's user and lets FollowConnection read slices of bytes, which LineSplitter cuts
 * into lines that are parsed and passed to the callback. The wake counters live outside the
 * connection, so an unsent request carries over to the next one. Callbacks run on the thread that
 * called Watch, and a slow one holds up the reading.
 */
#include "archive/MoverIpc.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/Errors.h"
#include "platform/LocalSocket.h"

namespace velmaro::archive {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr int ReadSliceMs = 100;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Reads one connection until it is lost or the stop comes; true on a stop.
bool FollowConnection(platform::LocalStream& stream, const std::function<void(std::optional<MoverStatus>)>& onStatus,
                      MoverWake& wake, const std::stop_token& stop, const MoverIpcTimings& timings) {
    LineSplitter lines(MoverIpc::MaxStatusLineBytes);
    auto lastLine = Clock::now();
    bool sendFailed = false;
    auto onLine = [&](std::string_view line) {
        lastLine = Clock::now();
        onStatus(MoverStatus::Parse(line));
        if (!sendFailed && wake.Pending()) {
            // Read before sending: with 3 requested and 2 sent, a request arriving during the send
            // makes 4, and marking 3 leaves it pending.
            std::uint64_t requested = wake.Requested();
            if (stream.SendAll(std::string(MoverIpc::WakeLine) + "\n")) {
                wake.MarkSent(requested);
            } else {
                // The callback cannot end the read loop itself, so the flag does it once Feed
                // returns.
                sendFailed = true;
            }
        }
    };
    while (!stop.stop_requested()) {
        std::string bytes;
        auto result = stream.Receive(bytes, ReadSliceMs);
        if (result == platform::LocalStream::ReadResult::Closed) {
            return false;
        }
        if (result == platform::LocalStream::ReadResult::Data && !lines.Feed(bytes, onLine)) {
            return false;
        }
        // lastLine moves on complete lines alone, so a peer that trickles bytes without an LF
        // still times out.
        if (sendFailed || Clock::now() - lastLine >= std::chrono::milliseconds(timings.SilenceMs)) {
            return false;
        }
    }
    return true;
}

// Waits for the retry time; true when the stop came first.
bool WaitOrStop(const std::stop_token& stop, int milliseconds) {
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    // The token wakes the wait early, but the predicate never holds, so wait_for gives false for
    // timeout and stop alike; the token tells them apart.
    return wakeUp.wait_for(lock, stop, std::chrono::milliseconds(milliseconds), [] { return false; }) ||
           stop.stop_requested();
}

}  // namespace

bool LineSplitter::Feed(std::string_view bytes, const std::function<void(std::string_view)>& onLine) {
    if (broken_) {
        return false;
    }
    pending_.append(bytes);
    if (!started_) {
        // The mark may arrive split: EF BB alone is held back until a third byte decides.
        if (pending_.size() < ByteOrderMark.size() && ByteOrderMark.starts_with(pending_)) {
            return true;
        }
        if (pending_.starts_with(ByteOrderMark)) {
            pending_.erase(0, ByteOrderMark.size());
        }
        started_ = true;
    }
    std::size_t start = 0;
    for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n', start)) {
        // The view points into pending_, so it is valid just during onLine, which must not feed
        // this splitter again.
        std::string_view line(pending_.data() + start, end - start);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.size() > max_) {
            broken_ = true;
            return false;
        }
        onLine(line);
        start = end + 1;
    }
    pending_.erase(0, start);
    // A line of the full length may wait for its LF with its CR already here.
    const std::size_t carriageReturn = pending_.ends_with('\r') ? 1 : 0;
    // With a cap of 4, abcd plus CR may wait for its LF, while abcde ends the stream.
    if (pending_.size() > max_ + carriageReturn) {
        broken_ = true;
        pending_.clear();
        return false;
    }
    return true;
}

std::filesystem::path MoverIpc::SocketPath() {
    return platform::LocalSocketPath(SocketName);
}

bool MoverIpc::IsWakeLine(std::string_view line) {
    while (!line.empty() && IsSpace(line.front())) {
        line.remove_prefix(1);
    }
    while (!line.empty() && IsSpace(line.back())) {
        line.remove_suffix(1);
    }
    return line == WakeLine;
}

void MoverIpc::Watch(const std::function<void(std::optional<MoverStatus>)>& onStatus, MoverWake& wake,
                     std::stop_token stop, const MoverIpcTimings& timings) {
    while (!stop.stop_requested()) {
        std::optional<platform::LocalStream> stream;
        try {
            stream = platform::ConnectLocal(SocketPath(), timings.ConnectMs);
        } catch (const IoError&) {
            stream.reset();  // an unsafe or unusable socket folder: no mover to follow
        }
        // A peer of another user is handled like a failed connection: reported as nothing, then
        // retried after the wait.
        if (stream && stream->PeerUserId() == platform::EffectiveUserId()) {
            if (FollowConnection(*stream, onStatus, wake, stop, timings)) {
                stream.reset();
                onStatus(std::nullopt);
                return;
            }
        }
        stream.reset();
        onStatus(std::nullopt);
        // A stop here needs no further report, since the loss was reported just above.
        if (WaitOrStop(stop, timings.RetryMs)) {
            return;
        }
    }
}

}  // namespace velmaro::archive
