#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmaro {

// A calendar date.
struct CivilDate {
    int Year = 1;
    int Month = 1;
    int Day = 1;

    bool operator==(const CivilDate&) const = default;
};

// A point in time as a clock reading with its offset from UTC, to 100 ns: the form
// in which the system's documents and the archive's files store every time.
struct DateTimeOffset {
    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    static constexpr std::int64_t TicksPerDay = 86'400 * TicksPerSecond;

    std::int64_t Ticks = 0;  // 100 ns units of the offset's clock since 0001-01-01T00:00
    int OffsetMinutes = 0;   // east of UTC

    bool operator==(const DateTimeOffset&) const = default;

    // The current time on this computer's local clock, or in UTC, truncated to 100 ns.
    static DateTimeOffset Now();
    static DateTimeOffset UtcNow();
    static DateTimeOffset FromUnixNanoseconds(std::int64_t unixNanoseconds, int offsetSeconds);
    // Throws ArgumentError for a date or time that does not exist.
    static DateTimeOffset FromParts(const CivilDate& date, int hour, int minute, int second,
                                    std::int64_t subSecondTicks, int offsetMinutes);

    // The extended ISO 8601 form: "yyyy-MM-dd", optionally "THH:mm", ":ss" and a
    // fraction (digits past the seventh are cut), then "Z", "+HH:mm", "-HH:mm" or
    // nothing (the local offset in force at that time); a date alone means its
    // midnight. Nothing for any other text.
    static std::optional<DateTimeOffset> Parse(std::string_view text);

    // "2024-05-02T14:03:07.1234567+03:00": always seven fraction digits.
    std::string ToRoundTrip() const;
    // "2024-05-02T14:03:07.5+03:00": the fraction only when there is one, without
    // trailing zeros ("+00:00" for UTC).
    std::string ToIsoString() const;

    CivilDate Date() const;
    // The same instant on this computer's local clock.
    DateTimeOffset ToLocalTime() const;
    std::int64_t UtcTicks() const { return Ticks - static_cast<std::int64_t>(OffsetMinutes) * 60 * TicksPerSecond; }
};

}  // namespace velmaro
