#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "network/LanClock.h"

namespace velmaro::network::test {

// A clock that moves only when the test says so. Timers and scheduled actions
// fire in due order (ties in the order they were set), each with "now" at its
// due time, on the thread that calls Advance.
class ManualLanClock : public ILanClock {
public:
    explicit ManualLanClock(std::int64_t startMs) : now_(startMs) {}

    std::int64_t NowMs() override;
    std::unique_ptr<ILanTimer> CreateTimer(std::function<void()> callback) override;

    void Schedule(std::int64_t dueInMs, std::function<void()> action);
    // Runs everything due within the next `ms` and leaves now at now + ms.
    void Advance(std::int64_t ms);
    // Advances in steps until `done` holds or `limitMs` passed; true when done.
    bool AdvanceUntil(const std::function<bool()>& done, std::int64_t limitMs, std::int64_t stepMs = 10);

    struct TimerEntry {
        std::function<void()> Callback;
        std::uint64_t Generation = 0;
        std::int64_t PeriodMs = 0;
    };
    void Arm(const std::shared_ptr<TimerEntry>& entry, std::int64_t dueInMs, std::int64_t periodMs);
    void Stop(const std::shared_ptr<TimerEntry>& entry);

private:
    struct Due {
        std::weak_ptr<TimerEntry> Timer;
        std::uint64_t Generation = 0;
        std::function<void()> Action;  // a scheduled action when Timer is empty
    };

    std::mutex mutex_;
    std::int64_t now_;
    std::uint64_t order_ = 0;
    std::multimap<std::pair<std::int64_t, std::uint64_t>, Due> queue_;
};

}  // namespace velmaro::network::test
