/*
 * A background thread sleeps until work has ended and none is running, waits out the delay and
 * calls the trim function. Begin and End update the shared state under the mutex and wake it.
 */
#include "core/pipeline/IdleHeapTrim.h"

#include <malloc.h>

namespace velmaro::pipeline {

IdleHeapTrim::IdleHeapTrim(std::chrono::milliseconds delay, Trim trim)
    : delay_(delay), trim_(std::move(trim)), thread_([this](std::stop_token stop) { Run(stop); }) {}

IdleHeapTrim::~IdleHeapTrim() {
    thread_.request_stop();
    thread_.join();
}

void IdleHeapTrim::TrimHeap() {
    malloc_trim(0);
}

void IdleHeapTrim::Begin() {
    {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    changed_.notify_all();
}

void IdleHeapTrim::End() {
    {
        std::lock_guard lock(mutex_);
        --running_;
        due_ = true;
        lastEnd_ = Clock::now();
    }
    changed_.notify_all();
}

void IdleHeapTrim::Run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!changed_.wait(lock, stop, [this] { return due_ && running_ == 0; })) return;
        // Work that begins or ends within the delay postpones the trim.
        const Clock::time_point since = lastEnd_;
        // Comparing lastEnd_ also catches a short job that began and ended during the wait, when
        // running_ is back at 0.
        if (changed_.wait_until(lock, stop, since + delay_, [&] { return running_ > 0 || lastEnd_ != since; })) {
            continue;
        }
        if (stop.stop_requested()) return;
        // Cleared before unlocking, so that an End during the trim sets it again and earns another
        // one.
        due_ = false;
        lock.unlock();
        trim_();
        lock.lock();
    }
}

}  // namespace velmaro::pipeline
