#pragma once

#include <chrono>

namespace velmaro {

// Time since it was made or last restarted, on the steady clock: the durations
// that log lines and results report.
class Stopwatch {
public:
    double ElapsedMs() const { return std::chrono::duration<double, std::milli>(Clock::now() - start_).count(); }
    void Restart() { start_ = Clock::now(); }
    // The milliseconds of the lap that ends now; the next lap starts at the
    // same instant, so that laps add up to the whole.
    double LapMs() {
        const Clock::time_point now = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - start_).count();
        start_ = now;
        return ms;
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point start_ = Clock::now();
};

}  // namespace velmaro
