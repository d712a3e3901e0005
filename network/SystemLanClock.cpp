/*
 * Supplies the wall clock and timers whose callbacks share one background thread. A timer owns an
 * entry, and arming it puts a due time into a queue sorted by time, from which the thread takes
 * the earliest. Nothing is removed from the queue on a re-arm or stop: the entry's generation
 * moves on, and the thread drops queue items that carry an older one. One mutex guards the queue
 * and the entries' changing fields, and it is released while a callback runs.
 */
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "network/LanClock.h"

namespace velmaro::network {

namespace {

using Steady = std::chrono::steady_clock;

// One thread runs the callbacks of every timer in due order.
class TimerThread {
public:
    struct Entry {
        std::function<void()> Callback;
        std::uint64_t Generation = 0;  // raised by every Arm and Stop
        std::int64_t PeriodMs = 0;
        bool Running = false;
    };

    static TimerThread& Instance() {
        static TimerThread instance;
        return instance;
    }

    ~TimerThread() {
        {
            // The flag is set under the mutex so that the loop cannot miss it between its test and
            // its wait. The lock must end before the join, because the loop needs it to leave.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void Arm(const std::shared_ptr<Entry>& entry, std::int64_t dueInMs, std::int64_t periodMs) {
        std::lock_guard lock(mutex_);
        entry->PeriodMs = periodMs > 0 ? periodMs : 0;
        Schedule(entry, ++entry->Generation, Steady::now() + std::chrono::milliseconds(dueInMs > 0 ? dueInMs : 0));
        // The thread starts with the first armed timer and blocks on the mutex until this call
        // returns.
        if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
        changed_.notify_all();
    }

    void Stop(const std::shared_ptr<Entry>& entry, bool wait) {
        std::unique_lock lock(mutex_);
        ++entry->Generation;
        // A callback that stops its own timer runs on this thread and would wait for itself
        // forever, so the wait is skipped there.
        if (wait && std::this_thread::get_id() != thread_.get_id()) {
            changed_.wait(lock, [&] { return !entry->Running; });
        }
    }

private:
    struct Due {
        // Weak, so a queued item does not keep a destroyed timer's entry alive.
        std::weak_ptr<Entry> Timer;
        std::uint64_t Generation;
    };

    // The caller holds the mutex.
    void Schedule(const std::shared_ptr<Entry>& entry, std::uint64_t generation, Steady::time_point at) {
        queue_.emplace(at, Due{entry, generation});
    }

    void Loop() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (queue_.empty()) {
                changed_.wait(lock);
                continue;
            }
            const auto first = queue_.begin();
            if (first->first > Steady::now()) {
                // After waking, the loop starts over, since an earlier timer may have been armed
                // meanwhile.
                changed_.wait_until(lock, first->first);
                continue;
            }
            const Due due = first->second;
            queue_.erase(first);
            auto entry = due.Timer.lock();
            if (!entry || entry->Generation != due.Generation) continue;
            // The next run counts from now, not from the missed due time: due at 1000, taken at
            // 1030 with period 200, it comes at 1230. One item is queued at a time, so late runs
            // do not pile up.
            if (entry->PeriodMs > 0) {
                Schedule(entry, due.Generation, Steady::now() + std::chrono::milliseconds(entry->PeriodMs));
            }
            entry->Running = true;
            auto callback = entry->Callback;
            // Unlocked so that the callback can arm or stop timers without deadlock.
            lock.unlock();
            try {
                callback();
            } catch (...) {
                // The owner reports its own failures; the shared thread goes on.
            }
            lock.lock();
            entry->Running = false;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<Steady::time_point, Due> queue_;
    std::thread thread_;
    bool stopping_ = false;
};

class SystemTimer : public ILanTimer {
public:
    explicit SystemTimer(std::function<void()> callback) : entry_(std::make_shared<TimerThread::Entry>()) {
        entry_->Callback = std::move(callback);
    }
    ~SystemTimer() override { TimerThread::Instance().Stop(entry_, true); }

    void Arm(std::int64_t dueInMs, std::int64_t periodMs) override {
        TimerThread::Instance().Arm(entry_, dueInMs, periodMs);
    }
    void Stop() override { TimerThread::Instance().Stop(entry_, false); }

private:
    std::shared_ptr<TimerThread::Entry> entry_;
};

class SystemClock : public ILanClock {
public:
    // Follows changes to the system clock, whereas timers run on the steady clock and do not.
    std::int64_t NowMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
    std::unique_ptr<ILanTimer> CreateTimer(std::function<void()> callback) override {
        return std::make_unique<SystemTimer>(std::move(callback));
    }
};

}  // namespace

std::shared_ptr<ILanClock> SystemLanClock() {
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace velmaro::network
