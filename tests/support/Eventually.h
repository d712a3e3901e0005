#pragma once

#include <chrono>
#include <thread>

namespace velmaro::testing {

// Waits up to a generous limit for a condition that another thread or
// process makes true; the limit only keeps a broken build from hanging.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace velmaro::testing
