#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace velmaro::network {

// A timer of a LanClock. Arming replaces any earlier arming. Once Stop has
// returned or the timer is destroyed, its callback does not start again; a
// destructor on another thread than the one running the callback waits until
// that callback has returned.
class ILanTimer {
public:
    virtual ~ILanTimer() = default;
    // First call after dueInMs, then every periodMs (0: once).
    virtual void Arm(std::int64_t dueInMs, std::int64_t periodMs) = 0;
    virtual void Stop() = 0;
};

// The node's only source of time: it reads "now" and makes every timer here,
// so that tests can drive time by hand.
class ILanClock {
public:
    virtual ~ILanClock() = default;
    // Unix time in milliseconds, UTC.
    virtual std::int64_t NowMs() = 0;
    virtual std::unique_ptr<ILanTimer> CreateTimer(std::function<void()> callback) = 0;
};

// The system's wall clock, with timers on one shared background thread that
// measures delays on the monotonic clock. The thread starts with the first timer.
std::shared_ptr<ILanClock> SystemLanClock();

}  // namespace velmaro::network
