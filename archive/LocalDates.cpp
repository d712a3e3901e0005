/*
 * Does calendar arithmetic by turning a date into a count of days and back, so month ends and leap
 * years are left to the chrono library. The text forms are padded to a fixed width, and Midnight
 * uses the same padding to build a text for the date-time parser.
 */
#include "archive/LocalDates.h"

#include <chrono>
#include <cstdio>

#include "base/Errors.h"

namespace velmaro::archive {

namespace {

namespace chr = std::chrono;

chr::sys_days ToDays(const CivilDate& date) {
    return chr::sys_days(chr::year(date.Year) / chr::month(static_cast<unsigned>(date.Month)) /
                         chr::day(static_cast<unsigned>(date.Day)));
}

CivilDate FromDays(chr::sys_days days) {
    chr::year_month_day ymd(days);
    return CivilDate{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                     static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

std::string Digits(int value, int width) {
    std::string text = std::to_string(value);
    // A value already wider than width stays whole; the size test keeps the unsigned subtraction
    // from wrapping.
    return std::string(text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0, '0') + text;
}

}  // namespace

CivilDate LocalDates::Today() {
    return DateTimeOffset::Now().Date();
}

CivilDate LocalDates::AddDays(const CivilDate& date, int days) {
    return FromDays(ToDays(date) + chr::days(days));
}

CivilDate LocalDates::WeekStart(const CivilDate& date) {
    unsigned weekday = chr::weekday(ToDays(date)).c_encoding();  // Sunday = 0
    // The shift makes Monday 0 and Sunday 6, the days to step back: Wednesday is 3, and (3 + 6) %
    // 7 is 2.
    return AddDays(date, -static_cast<int>((weekday + 6) % 7));
}

DateTimeOffset LocalDates::Midnight(const CivilDate& date) {
    std::string text = Digits(date.Year, 4) + "-" + Digits(date.Month, 2) + "-" + Digits(date.Day, 2) + "T00:00:00";
    auto parsed = DateTimeOffset::Parse(text);
    if (!parsed) {
        throw ArgumentError("geçersiz tarih: " + text);
    }
    return *parsed;
}

std::string LocalDates::Compact(const CivilDate& date) {
    return Digits(date.Year, 4) + Digits(date.Month, 2) + Digits(date.Day, 2);
}

std::string LocalDates::Stamp(const DateTimeOffset& time) {
    // Whole seconds since midnight, the fraction dropped: 45296 becomes 12, 34 and 56 below.
    std::int64_t secondsOfDay = (time.Ticks % DateTimeOffset::TicksPerDay) / DateTimeOffset::TicksPerSecond;
    return Compact(time.Date()) + "-" + Digits(static_cast<int>(secondsOfDay / 3600), 2) +
           Digits(static_cast<int>(secondsOfDay / 60 % 60), 2) + Digits(static_cast<int>(secondsOfDay % 60), 2);
}

}  // namespace velmaro::archive
