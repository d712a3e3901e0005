/*
 * Converts clock readings with an offset to and from text, calendar parts and Unix time. Ticks
 * count the offset's own wall clock, so conversions from UTC add the offset and UtcTicks takes it
 * off again. Parse moves one shared position through small readers, leaves the range checks to
 * FromParts and asks the local clock for an offset only when the text has none. ToIsoString
 * shortens what ToRoundTrip writes, so it depends on that fixed layout.
 */
#include "base/DateTimeOffset.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "base/Errors.h"
#include "base/LocalClock.h"

namespace velmaro {
namespace {

using namespace std::chrono;

constexpr std::int64_t TicksPerMinute = 60 * DateTimeOffset::TicksPerSecond;
constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;  // 1970-01-01 since 0001-01-01

// Day 0 is 0001-01-01. For 1970-01-01 the result is 719162, which times TicksPerDay is
// UnixEpochTicks.
std::int64_t DaysSinceYearOne(const year_month_day& date) {
    static const sys_days yearOne = year{1} / January / 1;
    return (sys_days(date) - yearOne).count();
}

// Second 60 is refused, so a leap second cannot be represented.
bool IsValidTime(int hour, int minute, int second, std::int64_t subSecondTicks) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && subSecondTicks >= 0 &&
           subSecondTicks < DateTimeOffset::TicksPerSecond;
}

// The width is a minimum: 7 at width 2 gives "07", and a longer number is written whole. The zeros
// go in before the digits, so a negative value would get them ahead of its minus sign; callers
// pass magnitudes.
void AppendPadded(std::string& out, std::int64_t value, int width) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    for (auto length = end - digits; length < width; ++length) {
        out.push_back('0');
    }
    out.append(digits, end);
}

// Reads exactly `width` ASCII digits at `pos`.
bool ReadDigits(std::string_view text, std::size_t& pos, std::size_t width, int& value) {
    if (pos + width > text.size()) {
        return false;
    }
    int result = 0;
    for (std::size_t i = 0; i < width; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') {
            return false;
        }
        result = result * 10 + (c - '0');
    }
    // Stored only after all digits have passed, so a failed read leaves both value and pos
    // unchanged.
    value = result;
    pos += width;
    return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// Digits past the seventh are consumed but not counted, so the caller can go on with the offset.
// No digit at all is a failure, which makes "14:03:07." invalid.
std::optional<std::int64_t> ReadFraction(std::string_view text, std::size_t& pos) {
    std::int64_t ticks = 0;
    int digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (++digits <= 7) {
            ticks = ticks * 10 + (text[pos] - '0');
        }
        ++pos;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    // Scales a short fraction up to ticks: "5" is multiplied by ten six times and becomes 5000000,
    // half a second.
    for (int i = std::min(digits, 7); i < 7; ++i) {
        ticks *= 10;
    }
    return ticks;
}

// The local offset for a wall-clock time without one: the offset in force at
// the instant that the wall-clock time names.
int LocalOffsetMinutesFor(std::int64_t localTicks) {
    // The wall-clock time is first treated as if it were UTC, which gives a rough offset. Taking
    // that off comes close to the real instant, and the second lookup there decides. At +03:00,
    // 12:00 is first looked up as 12:00 UTC, then as 09:00 UTC. Near a clock change the two
    // answers can differ.
    std::int64_t localUnixSeconds = (localTicks - UnixEpochTicks) / DateTimeOffset::TicksPerSecond;
    int guess = clock::LocalOffsetSecondsAt(localUnixSeconds);
    int offset = clock::LocalOffsetSecondsAt(localUnixSeconds - guess);
    return offset / 60;
}

}  // namespace

DateTimeOffset DateTimeOffset::Now() {
    clock::LocalClockReading now = clock::NowLocal();
    return FromUnixNanoseconds(now.UnixNanoseconds, now.OffsetSeconds);
}

DateTimeOffset DateTimeOffset::UtcNow() {
    return FromUnixNanoseconds(clock::NowLocal().UnixNanoseconds, 0);
}

DateTimeOffset DateTimeOffset::FromUnixNanoseconds(std::int64_t unixNanoseconds, int offsetSeconds) {
    std::int64_t utcTicks = UnixEpochTicks + unixNanoseconds / 100;
    // Division cuts toward zero, so negative values with a remainder need one tick less: -150 ns
    // divides to -1 and becomes -2, while -100 ns stays -1.
    if (unixNanoseconds % 100 < 0) {
        --utcTicks;  // truncate toward the past
    }
    // Seconds of the offset are dropped before it is applied. Ticks thus moves by exactly
    // OffsetMinutes, and UtcTicks gives back the same instant.
    int offsetMinutes = offsetSeconds / 60;
    return DateTimeOffset{utcTicks + offsetMinutes * TicksPerMinute, offsetMinutes};
}

DateTimeOffset DateTimeOffset::FromParts(const CivilDate& date, int hour, int minute, int second,
                                         std::int64_t subSecondTicks, int offsetMinutes) {
    year_month_day ymd{year{date.Year}, month{static_cast<unsigned>(date.Month)}, day{static_cast<unsigned>(date.Day)}};
    // ok() refuses dates missing from the calendar, such as 29 February 2023. The offset may reach
    // 14 hours either way, both ends included.
    if (!ymd.ok() || date.Year < 1 || date.Year > 9999 || !IsValidTime(hour, minute, second, subSecondTicks) ||
        offsetMinutes < -14 * 60 || offsetMinutes > 14 * 60) {
        throw ArgumentError("geçersiz tarih ya da saat");
    }
    std::int64_t ticks =
        DaysSinceYearOne(ymd) * TicksPerDay + ((hour * 60LL + minute) * 60 + second) * TicksPerSecond + subSecondTicks;
    return DateTimeOffset{ticks, offsetMinutes};
}

std::optional<DateTimeOffset> DateTimeOffset::Parse(std::string_view text) {
    std::size_t pos = 0;
    CivilDate date;
    int hour = 0, minute = 0, second = 0;
    std::int64_t fraction = 0;
    if (!ReadDigits(text, pos, 4, date.Year) || !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, date.Month) ||
        !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, date.Day)) {
        return std::nullopt;
    }
    if (Expect(text, pos, 'T')) {
        if (!ReadDigits(text, pos, 2, hour) || !Expect(text, pos, ':') || !ReadDigits(text, pos, 2, minute)) {
            return std::nullopt;
        }
        if (Expect(text, pos, ':')) {
            if (!ReadDigits(text, pos, 2, second)) {
                return std::nullopt;
            }
            if (Expect(text, pos, '.')) {
                auto ticks = ReadFraction(text, pos);
                if (!ticks) {
                    return std::nullopt;
                }
                fraction = *ticks;
            }
        }
    }
    // Stays empty when the text names no offset, which is different from an offset of zero. It is
    // read outside the time branch, so "2024-05-02+03:00" is accepted as midnight at that offset.
    std::optional<int> offsetMinutes;
    if (Expect(text, pos, 'Z')) {
        offsetMinutes = 0;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int sign = text[pos++] == '-' ? -1 : 1;
        int offsetHours = 0, offsetMins = 0;
        // Minutes are checked here because the sum would hide them: "+01:75" would turn into a
        // valid 135 minutes. Too many hours are caught later by FromParts.
        if (!ReadDigits(text, pos, 2, offsetHours) || !Expect(text, pos, ':') ||
            !ReadDigits(text, pos, 2, offsetMins) || offsetMins >= 60) {
            return std::nullopt;
        }
        offsetMinutes = sign * (offsetHours * 60 + offsetMins);
    }
    // Text left over makes the whole input invalid, such as the ".5" in "12:30.5", as a fraction
    // is read only after seconds.
    if (pos != text.size()) {
        return std::nullopt;
    }
    try {
        DateTimeOffset result = FromParts(date, hour, minute, second, fraction, offsetMinutes.value_or(0));
        if (!offsetMinutes) {
            // Ticks already holds the wall-clock reading, so only the offset is filled in and
            // nothing is shifted.
            result.OffsetMinutes = LocalOffsetMinutesFor(result.Ticks);
        }
        return result;
    } catch (const ArgumentError&) {
        // Parts that are well formed but out of range, such as month 13 or "+15:00", count as
        // unreadable text.
        return std::nullopt;
    }
}

DateTimeOffset DateTimeOffset::ToLocalTime() const {
    std::int64_t utc = UtcTicks();
    std::int64_t sinceEpoch = utc - UnixEpochTicks;
    std::int64_t unixSeconds = sinceEpoch / TicksPerSecond;
    // One tick before 1970 divides to second 0 but belongs to second -1; the offset must be looked
    // up for that second.
    if (sinceEpoch % TicksPerSecond < 0) {
        --unixSeconds;  // round toward the past
    }
    int offsetMinutes = clock::LocalOffsetSecondsAt(unixSeconds) / 60;
    return DateTimeOffset{utc + offsetMinutes * TicksPerMinute, offsetMinutes};
}

CivilDate DateTimeOffset::Date() const {
    static const sys_days yearOne = year{1} / January / 1;
    // Uses the offset's own clock: 01:00 on 2 May at +03:00 gives 2 May, though it is still 1 May
    // in UTC.
    year_month_day ymd{yearOne + days{Ticks / TicksPerDay}};
    return CivilDate{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                     static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

std::string DateTimeOffset::ToRoundTrip() const {
    CivilDate date = Date();
    std::int64_t timeOfDay = Ticks % TicksPerDay;
    std::string out;
    // 27 characters for date, time and fraction, plus 6 for the offset.
    out.reserve(33);
    AppendPadded(out, date.Year, 4);
    out.push_back('-');
    AppendPadded(out, date.Month, 2);
    out.push_back('-');
    AppendPadded(out, date.Day, 2);
    out.push_back('T');
    AppendPadded(out, timeOfDay / (3600 * TicksPerSecond), 2);
    out.push_back(':');
    // The division gives minutes since midnight and the remainder drops full hours: 14:03 is 843
    // minutes, which leaves 3.
    AppendPadded(out, timeOfDay / TicksPerMinute % 60, 2);
    out.push_back(':');
    AppendPadded(out, timeOfDay / TicksPerSecond % 60, 2);
    out.push_back('.');
    AppendPadded(out, timeOfDay % TicksPerSecond, 7);
    int offset = OffsetMinutes;
    out.push_back(offset < 0 ? '-' : '+');
    // The sign is already written, so the magnitude is split: -90 gives "-01:30".
    offset = offset < 0 ? -offset : offset;
    AppendPadded(out, offset / 60, 2);
    out.push_back(':');
    AppendPadded(out, offset % 60, 2);
    return out;
}

std::string DateTimeOffset::ToIsoString() const {
    std::string text = ToRoundTrip();
    // "yyyy-MM-ddTHH:mm:ss.fffffff" is 27 characters; the offset follows.
    constexpr std::size_t FractionEnd = 27;
    // Index 19 is the point and 20 the first fraction digit. A fraction of "5000000" stops at keep
    // = 21, which leaves ".5"; all zeros run down to 20.
    std::size_t keep = FractionEnd;
    while (keep > 20 && text[keep - 1] == '0') {
        --keep;
    }
    if (keep == 20) {
        keep = 19;  // no fraction: drop the point as well
    }
    text.erase(keep, FractionEnd - keep);
    return text;
}

}  // namespace velmaro
