#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmaro {

// A point in time as a clock reading with its offset from UTC, to 100 ns.
struct DateTimeOffset {
    static constexpr int64_t TicksPerSecond = 10'000'000;

    // 100-ns ticks since 0001-01-01T00:00:00 on the clock of the offset (local ticks).
    int64_t Ticks = 0;
    int32_t OffsetMinutes = 0;

    static DateTimeOffset UtcNow();
    // 100-ns ticks since 0001-01-01T00:00:00 UTC.
    int64_t UtcTicks() const { return Ticks - int64_t{OffsetMinutes} * 60 * TicksPerSecond; }

    // "yyyy-MM-ddTHH:mm:ss", then ".f" (1 to 7 digits, trailing zeros dropped) only
    // when there is a fraction, then "+HH:mm" or "-HH:mm" ("+00:00" for UTC).
    std::string ToIsoString() const;

    // The extended ISO 8601 form: a date, optionally "THH:mm", ":ss" and a fraction,
    // then "Z", "+HH:mm", "-HH:mm" or nothing (the machine's local offset at that
    // time). Nothing when the text is not such a date-time.
    static std::optional<DateTimeOffset> Parse(std::string_view text);

    bool operator==(const DateTimeOffset&) const = default;
};

}  // namespace velmaro
