#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmaro::archive {

// A calendar date.
struct CivilDate {
    int Year = 1;
    int Month = 1;
    int Day = 1;

    bool operator==(const CivilDate&) const = default;
};

// A local date and time to 100 ns with the offset from UTC that was in force,
// the form in which the archive's files store every time.
struct DateTimeOffset {
    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    static constexpr std::int64_t TicksPerDay = 86'400 * TicksPerSecond;

    std::int64_t Ticks = 0;  // 100 ns units of the local clock since 0001-01-01T00:00
    int OffsetMinutes = 0;   // east of UTC

    bool operator==(const DateTimeOffset&) const = default;

    // The current local time, truncated to 100 ns.
    static DateTimeOffset Now();
    static DateTimeOffset FromUnixNanoseconds(std::int64_t unixNanoseconds, int offsetSeconds);
    // Throws ArgumentError for a date or time that does not exist.
    static DateTimeOffset FromParts(const CivilDate& date, int hour, int minute, int second, std::int64_t subSecondTicks,
                                    int offsetMinutes);
    // "yyyy-MM-ddTHH:mm:ss" with up to seven fraction digits and "Z", "+hh:mm"
    // or no offset (then the local offset in force at that time); a date
    // alone means its midnight. Nothing for any other text.
    static std::optional<DateTimeOffset> Parse(std::string_view text);

    // The round-trip text, for example "2024-05-02T14:03:07.1234567+03:00".
    std::string ToRoundTrip() const;
    CivilDate Date() const;
    // The same instant on this computer's local clock.
    DateTimeOffset ToLocalTime() const;
    std::int64_t UtcTicks() const { return Ticks - static_cast<std::int64_t>(OffsetMinutes) * 60 * TicksPerSecond; }
};

}  // namespace velmaro::archive
