/*
 * Converts between ISO 8601 text and a tick count from 0001-01-01 paired with a UTC offset in
 * minutes. Ticks hold the clock reading as written, not the UTC instant: for "12:30+03:00" they
 * say 12:30 and the offset says 180. Parse runs ReadClock and then ReadOffset over one shared
 * position and accepts the text only if both succeed and nothing is left. ToIsoString prints the
 * same clock reading and offset back.
 */
#include "core/contracts/DateTimeOffset.h"

#include <charconv>
#include <chrono>
#include <ctime>

namespace velmaro {
namespace {

using namespace std::chrono;

constexpr int64_t TicksPerMinute = 60 * DateTimeOffset::TicksPerSecond;
constexpr int64_t TicksPerDay = 24 * 60 * TicksPerMinute;
// Days from 0001-01-01 to 1970-01-01.
constexpr int64_t UnixEpochDays = 719162;
constexpr int MaxOffsetMinutes = 14 * 60;

// Valid for 0 to 99 only; 7 gives "07".
std::string TwoDigits(int value) {
    return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

// Pads on the left and never cuts: 50 at width 7 gives "0000050".
std::string Digits(int64_t value, std::size_t width) {
    std::string text = std::to_string(value);
    return text.size() < width ? std::string(width - text.size(), '0') + text : text;
}

// Reads exactly `count` digits at text[pos].
std::optional<int> ReadDigits(std::string_view text, std::size_t& pos, std::size_t count) {
    if (pos + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t k = 0; k < count; ++k) {
        char c = text[pos + k];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // The position moves only after all digits are read, so a failure leaves it at the start of
    // the field.
    pos += count;
    return value;
}

// Leaves the position alone when the character differs, which lets callers probe for optional
// parts.
bool Take(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// The machine's UTC offset, in minutes, at the given local clock reading.
int LocalOffsetMinutes(const year_month_day& date, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = static_cast<int>(date.year()) - 1900;
    local.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    local.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value makes mktime decide whether summer time applies on that date.
    local.tm_isdst = -1;
    std::time_t instant = std::mktime(&local);
    std::tm resolved{};
    // A failed conversion counts as offset 0.
    if (instant == static_cast<std::time_t>(-1) || localtime_r(&instant, &resolved) == nullptr) return 0;
    return static_cast<int>(resolved.tm_gmtoff / 60);
}

struct ClockReading {
    year_month_day Date{};
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int64_t FractionTicks = 0;
};

// Only the date is required. Time, seconds and fraction may each be absent, and missing parts stay
// 0, so "2024-05-01" means midnight.
std::optional<ClockReading> ReadClock(std::string_view text, std::size_t& pos) {
    ClockReading reading;
    auto year = ReadDigits(text, pos, 4);
    if (!year || !Take(text, pos, '-')) return std::nullopt;
    auto month = ReadDigits(text, pos, 2);
    if (!month || !Take(text, pos, '-')) return std::nullopt;
    auto day = ReadDigits(text, pos, 2);
    if (!day) return std::nullopt;
    reading.Date = year_month_day{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                  std::chrono::day{static_cast<unsigned>(*day)}};
    // The ok() call rejects dates such as 2023-02-30. Year 0 needs its own test because chrono
    // accepts it, while ticks start at year 1.
    if (*year < 1 || !reading.Date.ok()) return std::nullopt;
    if (!Take(text, pos, 'T')) return reading;
    auto hour = ReadDigits(text, pos, 2);
    if (!hour || !Take(text, pos, ':')) return std::nullopt;
    auto minute = ReadDigits(text, pos, 2);
    if (!minute || *hour > 23 || *minute > 59) return std::nullopt;
    reading.Hour = *hour;
    reading.Minute = *minute;
    if (!Take(text, pos, ':')) return reading;
    auto second = ReadDigits(text, pos, 2);
    if (!second || *second > 59) return std::nullopt;
    reading.Second = *second;
    if (!Take(text, pos, '.')) return reading;
    std::size_t digits = 0;
    int64_t scale = DateTimeOffset::TicksPerSecond;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Each digit is worth a tenth of the one before: with seven-digit ticks, ".25" adds
        // 2,000,000 and 500,000. Once scale reaches 1, further digits are consumed but dropped, so
        // the value is truncated, not rounded.
        if (scale > 1) {
            scale /= 10;
            reading.FractionTicks += (text[pos] - '0') * scale;
        }
        ++pos;
        ++digits;
    }
    // A point with no digit after it is malformed.
    if (digits == 0) return std::nullopt;
    return reading;
}

// "Z", "+HH:mm" or "-HH:mm"; nothing at the end of the text means "no offset".
std::optional<std::optional<int>> ReadOffset(std::string_view text, std::size_t& pos) {
    // The outer optional tells whether the text is well formed, the inner one whether it names an
    // offset.
    if (pos == text.size()) return std::optional<int>{};
    if (Take(text, pos, 'Z')) return std::optional<int>{0};
    int sign = 0;
    if (Take(text, pos, '+')) {
        sign = 1;
    } else if (Take(text, pos, '-')) {
        sign = -1;
    } else {
        return std::nullopt;
    }
    auto hours = ReadDigits(text, pos, 2);
    if (!hours || !Take(text, pos, ':')) return std::nullopt;
    auto minutes = ReadDigits(text, pos, 2);
    if (!minutes || *minutes > 59) return std::nullopt;
    int total = *hours * 60 + *minutes;
    // Tested before the sign is applied, so both directions share the limit: 14:00 passes, 14:01
    // fails.
    if (total > MaxOffsetMinutes) return std::nullopt;
    return std::optional<int>{sign * total};
}

}  // namespace

DateTimeOffset DateTimeOffset::UtcNow() {
    auto sinceEpoch = system_clock::now().time_since_epoch();
    // The system clock counts from 1970, hence the shift by UnixEpochDays below.
    auto ticks = duration_cast<duration<int64_t, std::ratio<1, TicksPerSecond>>>(sinceEpoch).count();
    return DateTimeOffset{UnixEpochDays * TicksPerDay + ticks, 0};
}

std::string DateTimeOffset::ToIsoString() const {
    int64_t days = Ticks / TicksPerDay;
    int64_t inDay = Ticks % TicksPerDay;
    year_month_day date{sys_days{std::chrono::days{days - UnixEpochDays}}};
    int64_t seconds = inDay / TicksPerSecond;
    int64_t fraction = inDay % TicksPerSecond;

    std::string text = Digits(static_cast<int>(date.year()), 4) + "-" +
                       TwoDigits(static_cast<int>(static_cast<unsigned>(date.month()))) + "-" +
                       TwoDigits(static_cast<int>(static_cast<unsigned>(date.day()))) + "T" +
                       TwoDigits(static_cast<int>(seconds / 3600)) + ":" +
                       TwoDigits(static_cast<int>(seconds / 60 % 60)) + ":" + TwoDigits(static_cast<int>(seconds % 60));
    if (fraction != 0) {
        std::string digits = Digits(fraction, 7);
        // Drops trailing zeros, so 2,500,000 ticks become ".25". The fraction isn't 0 here, so a
        // digit always remains.
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    // The sign is split off because TwoDigits can't take negatives: -330 prints as "-05:30".
    // Offset 0 prints as "+00:00", not "Z".
    int offset = OffsetMinutes < 0 ? -OffsetMinutes : OffsetMinutes;
    text += OffsetMinutes < 0 ? "-" : "+";
    return text + TwoDigits(offset / 60) + ":" + TwoDigits(offset % 60);
}

std::optional<DateTimeOffset> DateTimeOffset::Parse(std::string_view text) {
    std::size_t pos = 0;
    auto reading = ReadClock(text, pos);
    if (!reading) return std::nullopt;
    auto offset = ReadOffset(text, pos);
    // ReadOffset stops after a valid offset, so this catches trailing text such as "Zx".
    if (!offset || pos != text.size()) return std::nullopt;

    int64_t days = sys_days{reading->Date}.time_since_epoch().count() + UnixEpochDays;
    int64_t seconds = int64_t{reading->Hour} * 3600 + reading->Minute * 60 + reading->Second;
    // Without an offset in the text, the machine's zone on that date decides, so summer and winter
    // readings may differ.
    int minutes = offset->has_value()
                      ? **offset
                      : LocalOffsetMinutes(reading->Date, reading->Hour, reading->Minute, reading->Second);
    return DateTimeOffset{days * TicksPerDay + seconds * TicksPerSecond + reading->FractionTicks, minutes};
}

}  // namespace velmaro
