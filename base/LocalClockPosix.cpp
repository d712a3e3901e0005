/*
 * Reads the realtime clock once and derives the local offset from that same second, so both fields
 * describe one instant.
 */
#include "base/LocalClock.h"

#include <ctime>

namespace velmaro::clock {

int LocalOffsetSecondsAt(std::int64_t unixSeconds) {
    std::time_t when = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    // An instant whose year does not fit tm fails here and gets offset 0, as UTC would.
    if (::localtime_r(&when, &local) == nullptr) {
        return 0;
    }
    return static_cast<int>(local.tm_gmtoff);
}

LocalClockReading NowLocal() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    LocalClockReading reading;
    reading.UnixNanoseconds = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    reading.OffsetSeconds = LocalOffsetSecondsAt(now.tv_sec);
    return reading;
}

}  // namespace velmaro::clock
