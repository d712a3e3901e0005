#pragma once

#include <chrono>

namespace velmaro::app {

// Milliseconds since `start` on the steady clock, for the timings in log lines.
inline double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace velmaro::app
