#pragma once

#include <cstdint>

// The wall clock and the local offset from UTC, the one reading of the operating
// system that the bottom library makes: the date-time type needs it, and it comes
// from the C library's time functions alone.
namespace velmaro::clock {

// A reading of the wall clock with the local offset from UTC in force then.
struct LocalClockReading {
    std::int64_t UnixNanoseconds = 0;
    int OffsetSeconds = 0;

    bool operator==(const LocalClockReading&) const = default;
};

LocalClockReading NowLocal();

// The local offset from UTC (seconds east) in force at a UTC instant.
int LocalOffsetSecondsAt(std::int64_t unixSeconds);

}  // namespace velmaro::clock
