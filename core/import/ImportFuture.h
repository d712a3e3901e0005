#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/Errors.h"
#include "core/import/ImportResult.h"

namespace velmaro::imports {

// What a waiter of a cancelled decode sees: OperationCancelledError with this text.
inline constexpr const char* DecodeCancelled = "kod çözme iptal edildi";

// The completion handle of one queued decode, shared by everyone who asked for
// the same path: it ends with a result, the load's error, or as cancelled.
class ImportFuture {
public:
    enum class Status { Pending, Succeeded, Failed, Cancelled };
    // Runs a piece of work somewhere else (an event loop, a pool).
    using Executor = std::function<void(std::function<void()>)>;

    Status GetStatus() const;
    bool IsDone() const { return GetStatus() != Status::Pending; }

    // Blocks until done; the result, the load's own error, or OperationCancelledError.
    std::shared_ptr<const ImportResult> Wait() const;
    // False when still pending after the timeout.
    bool WaitFor(std::chrono::milliseconds timeout) const;

    // Hands callback to executor once the future is done (at once when it is).
    // The decode thread only posts it, so the callback never runs there as long
    // as the executor does not run work inline.
    void OnDone(Executor executor, std::function<void()> callback);

    // For the queue: the first completion wins, later ones are ignored.
    bool SetResult(std::shared_ptr<const ImportResult> result);
    bool SetError(std::exception_ptr error);
    bool SetCancelled();

private:
    bool Complete(Status status, std::shared_ptr<const ImportResult> result, std::exception_ptr error);

    mutable std::mutex mutex_;
    mutable std::condition_variable done_;
    Status status_ = Status::Pending;
    std::shared_ptr<const ImportResult> result_;
    std::exception_ptr error_;
    std::vector<std::pair<Executor, std::function<void()>>> continuations_;
};

}  // namespace velmaro::imports
