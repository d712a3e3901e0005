#pragma once

#include <cstdint>

namespace velmaro::platform {

// A reading of the wall clock with the local offset from UTC in force then.
struct LocalClockReading {
    std::int64_t UnixNanoseconds = 0;
    int OffsetSeconds = 0;

    bool operator==(const LocalClockReading&) const = default;
};

LocalClockReading NowLocal();

// The local offset from UTC (seconds east) in force at a UTC instant.
int LocalOffsetSecondsAt(std::int64_t unixSeconds);

}  // namespace velmaro::platform
