/*
 * Simulates time with one queue, sorted by due time and then by a running number, which Advance
 * works off while moving now along. Scheduled actions carry their function; timer items carry a
 * weak reference and the generation they were armed with. Arming or stopping a timer raises its
 * generation, so older items turn stale in place and are dropped when their turn comes. The mutex
 * is released around callbacks, so these may arm, stop or schedule themselves.
 */
#include "network/support/ManualLanClock.h"

#include <algorithm>

namespace velmaro::network::test {

namespace {

// Holds the clock by reference, so the clock must outlive its timers.
class ManualTimer : public ILanTimer {
public:
    ManualTimer(ManualLanClock& clock, std::function<void()> callback)
        : clock_(clock), entry_(std::make_shared<ManualLanClock::TimerEntry>()) {
        entry_->Callback = std::move(callback);
    }
    ~ManualTimer() override { clock_.Stop(entry_); }
    void Arm(std::int64_t dueInMs, std::int64_t periodMs) override { clock_.Arm(entry_, dueInMs, periodMs); }
    void Stop() override { clock_.Stop(entry_); }

private:
    ManualLanClock& clock_;
    std::shared_ptr<ManualLanClock::TimerEntry> entry_;
};

}  // namespace

std::int64_t ManualLanClock::NowMs() {
    std::lock_guard lock(mutex_);
    return now_;
}

std::unique_ptr<ILanTimer> ManualLanClock::CreateTimer(std::function<void()> callback) {
    return std::make_unique<ManualTimer>(*this, std::move(callback));
}

void ManualLanClock::Schedule(std::int64_t dueInMs, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    queue_.emplace(std::pair{now_ + std::max<std::int64_t>(dueInMs, 0), order_++}, Due{{}, 0, std::move(action)});
}

void ManualLanClock::Arm(const std::shared_ptr<TimerEntry>& entry, std::int64_t dueInMs, std::int64_t periodMs) {
    std::lock_guard lock(mutex_);
    entry->PeriodMs = std::max<std::int64_t>(periodMs, 0);
    // Arming again replaces the earlier arming: due in 100 and then in 50, only the second fires.
    // A period of 0 or less makes it fire once.
    queue_.emplace(std::pair{now_ + std::max<std::int64_t>(dueInMs, 0), order_++}, Due{entry, ++entry->Generation, {}});
}

void ManualLanClock::Stop(const std::shared_ptr<TimerEntry>& entry) {
    std::lock_guard lock(mutex_);
    ++entry->Generation;
}

void ManualLanClock::Advance(std::int64_t ms) {
    std::unique_lock lock(mutex_);
    const std::int64_t target = now_ + ms;
    // The front is read anew each round, so whatever a callback queues up to the target still runs
    // in this call.
    while (!queue_.empty() && queue_.begin()->first.first <= target) {
        auto first = queue_.begin();
        // A callback may itself advance the clock; the maximum keeps now from going back
        // afterwards.
        now_ = std::max(now_, first->first.first);
        Due due = std::move(first->second);
        queue_.erase(first);
        std::function<void()> action = std::move(due.Action);
        if (!action) {
            auto entry = due.Timer.lock();
            if (!entry || entry->Generation != due.Generation) continue;
            if (entry->PeriodMs > 0) {
                // The next round is queued before the callback runs, so a Stop inside the callback
                // cancels it too. Armed with due and period 10, a timer fires at 10, 20 and 30
                // within Advance(35).
                queue_.emplace(std::pair{now_ + entry->PeriodMs, order_++}, Due{entry, due.Generation, {}});
            }
            // Running a copy lets a callback destroy its own timer.
            action = entry->Callback;
        }
        lock.unlock();
        action();
        lock.lock();
    }
    now_ = std::max(now_, target);
}

bool ManualLanClock::AdvanceUntil(const std::function<bool()>& done, std::int64_t limitMs, std::int64_t stepMs) {
    // With limit 20 and step 10 the condition is checked at 0, 10 and 20, and a last time at 30.
    // The step must be above 0, or the loop makes no progress.
    for (std::int64_t passed = 0; passed <= limitMs; passed += stepMs) {
        if (done()) return true;
        Advance(stepMs);
    }
    return done();
}

}  // namespace velmaro::network::test
