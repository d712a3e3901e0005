/*
 * Holds the outcome of one load and passes it to blocked waiters and registered callbacks. The
 * setters all go through Complete, which leaves Pending once, under the mutex, then wakes waiters
 * and posts callbacks with the mutex released.
 */
#include "core/import/ImportFuture.h"

namespace velmaro::imports {

ImportFuture::Status ImportFuture::GetStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::shared_ptr<const ImportResult> ImportFuture::Wait() const {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wake-ups and a future that was already done.
    done_.wait(lock, [this] { return status_ != Status::Pending; });
    if (status_ == Status::Failed) {
        std::rethrow_exception(error_);
    }
    if (status_ == Status::Cancelled) {
        throw OperationCancelledError(DecodeCancelled);
    }
    return result_;
}

bool ImportFuture::WaitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, timeout, [this] { return status_ != Status::Pending; });
}

void ImportFuture::OnDone(Executor executor, std::function<void()> callback) {
    {
        std::lock_guard lock(mutex_);
        if (status_ == Status::Pending) {
            continuations_.emplace_back(std::move(executor), std::move(callback));
            return;
        }
    }
    // Called after unlocking, since an executor that runs the callback inline may re-enter this
    // future, for example through GetStatus.
    executor(std::move(callback));
}

bool ImportFuture::SetResult(std::shared_ptr<const ImportResult> result) {
    return Complete(Status::Succeeded, std::move(result), nullptr);
}

bool ImportFuture::SetError(std::exception_ptr error) {
    return Complete(Status::Failed, nullptr, std::move(error));
}

bool ImportFuture::SetCancelled() {
    return Complete(Status::Cancelled, nullptr, nullptr);
}

bool ImportFuture::Complete(Status status, std::shared_ptr<const ImportResult> result, std::exception_ptr error) {
    std::vector<std::pair<Executor, std::function<void()>>> continuations;
    {
        std::lock_guard lock(mutex_);
        if (status_ != Status::Pending) {
            return false;
        }
        status_ = status;
        result_ = std::move(result);
        error_ = std::move(error);
        // Taken in the same locked step as the status change, so each callback is either in this
        // batch or sees the finished status in OnDone.
        continuations.swap(continuations_);
    }
    done_.notify_all();
    // One failing executor must not keep the other waiters from hearing of it.
    std::exception_ptr firstFailure;
    for (auto& [executor, callback] : continuations) {
        try {
            executor(std::move(callback));
        } catch (...) {
            if (!firstFailure) {
                firstFailure = std::current_exception();
            }
        }
    }
    // The outcome stands even when this throws; the exception concerns only the handing over of
    // callbacks.
    if (firstFailure) {
        std::rethrow_exception(firstFailure);
    }
    return true;
}

}  // namespace velmaro::imports
