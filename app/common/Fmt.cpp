/*
 * Turns numbers and instants into display text without using the process locale. A number is first
 * rounded by the base library with its sign kept, then Formatted splits the magnitude into whole
 * and fraction digits and adds the sign, grouping and decimal comma. Mm and Sec build on those
 * same steps. Times and dates are moved to local time first and then cut into two-digit fields.
 */
#include "app/common/Fmt.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/Errors.h"
#include "base/Rounding.h"

namespace velmaro::app {
namespace {

constexpr const char* NarrowNoBreakSpace = "\xE2\x80\xAF";

// The decimal digits of a finite magnitude as the invariant custom number
// formats see them: 15 significant digits, then rounded half up at `decimals`
// places after the point. Returns the integer part and the fraction digits.
struct FixedDigits {
    std::string Whole;
    std::string Fraction;
};

// Prints the magnitude in scientific form, which gives 15 digits and a power of ten, and then
// works on the digit string alone. A whole part longer than 15 digits therefore ends in zeros:
// 1234567890123456 becomes 1234567890123460.
FixedDigits ToFixedDigits(double magnitude, int decimals) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 14);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    // from_chars rejects a leading plus sign, so it is stepped over.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    if (magnitude == 0) exponent = 0;
    // Digit i stands for 10^(exponent - i); keep those down to 10^-decimals.
    const int keep = exponent + 1 + decimals;
    // The first digit lies more than one place below the last one kept, so it cannot round up:
    // 0.004 at one decimal has exponent -3 and keep -1.
    if (keep < 0) return {"0", std::string(static_cast<std::size_t>(decimals), '0')};
    int pointAt = exponent + 1;
    if (keep < static_cast<int>(digits.size())) {
        const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
        digits.resize(static_cast<std::size_t>(keep));
        // The carry runs left through the nines. For 9.996 at two decimals, 999 turns into 000, a
        // 1 goes in front and the point moves right by one, giving 10 and 00.
        if (up) {
            int i = keep - 1;
            for (; i >= 0 && digits[static_cast<std::size_t>(i)] == '9'; --i)
                digits[static_cast<std::size_t>(i)] = '0';
            if (i >= 0) {
                ++digits[static_cast<std::size_t>(i)];
            } else {
                digits.insert(0, "1");
                ++pointAt;
            }
        }
    }
    // Place the point: pad with zeros on either side as needed.
    if (pointAt <= 0) {
        // Values below one need their leading zeros: 0.05 at two decimals has the digit 5 and
        // pointAt -1, so two zeros make 005, split into 0 and 05.
        digits.insert(0, static_cast<std::size_t>(-pointAt + 1), '0');
        pointAt = 1;
    }
    const auto needed = static_cast<std::size_t>(pointAt + decimals);
    if (digits.size() < needed) digits.append(needed - digits.size(), '0');
    FixedDigits fixed{digits.substr(0, static_cast<std::size_t>(pointAt)),
                      digits.substr(static_cast<std::size_t>(pointAt))};
    const std::size_t firstNonZero = fixed.Whole.find_first_not_of('0');
    fixed.Whole = firstNonZero == std::string::npos ? "0" : fixed.Whole.substr(firstNonZero);
    return fixed;
}

std::string NonFinite(double x) {
    if (std::isnan(x)) return "NaN";
    return x > 0 ? "Infinity" : "-Infinity";
}

std::string Grouped(const std::string& whole) {
    std::string out;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A separator goes in where the count of digits still to come is a multiple of three, so
        // the first group may be shorter.
        if (i > 0 && (whole.size() - i) % 3 == 0) out += NarrowNoBreakSpace;
        out += whole[i];
    }
    return out;
}

// Rounding to a whole or to decimals keeps the sign of a negative value that
// rounds to zero, as the platform's rounding does.
double RoundKeepingSign(double x, int decimals) {
    return std::copysign(Rounding::ToDecimals(x, decimals), x);
}

// Expects a value already rounded to these decimals. The half-up step in ToFixedDigits then has no
// half left to decide, and the halves-to-even result stands. signbit is used instead of a
// comparison with zero so that -0.0 still prints its minus.
std::string Formatted(double x, int decimals, bool grouped) {
    if (!std::isfinite(x)) return NonFinite(x);
    const FixedDigits digits = ToFixedDigits(std::fabs(x), decimals);
    std::string out = std::signbit(x) ? "-" : "";
    out += grouped ? Grouped(digits.Whole) : digits.Whole;
    if (decimals > 0) out += "," + digits.Fraction;
    return out;
}

std::string TwoDigits(int value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

}  // namespace

std::string Fmt::Int(double x) {
    return Formatted(RoundKeepingSign(x, 0), 0, true);
}

std::string Fmt::Dec(double x, int digits) {
    if (digits < 0 || digits > 15)
        throw ArgumentError("ondalık basamak sayısı 0..15 olmalı: " + std::to_string(digits));
    return Formatted(RoundKeepingSign(x, digits), digits, false);
}

std::string Fmt::Mm(double mm) {
    // 34.97 is 0.03 away from 35 and prints as 35, while 34.9 is 0.1 away and goes on to Dec as
    // 34,9.
    const double whole = std::copysign(Rounding::HalfToEven(mm), mm);
    if (std::fabs(mm - whole) < 0.05) return Formatted(whole, 0, false);
    return Dec(mm, 1);
}

std::string Fmt::Sec(double ms) {
    return Dec(ms / 1000.0, 1) + " sn";
}

std::string Fmt::Time(const DateTimeOffset& at) {
    // Cuts the seconds off and does not round: 14:05:59 gives 14:05.
    return TimeWithSeconds(at).substr(0, 5);
}

std::string Fmt::TimeWithSeconds(const DateTimeOffset& at) {
    const DateTimeOffset local = at.ToLocalTime();
    // The remainder of a negative tick count is negative in C++; adding a day and reducing again
    // brings it into 0 up to one day.
    const std::int64_t ticksOfDay =
        ((local.Ticks % DateTimeOffset::TicksPerDay) + DateTimeOffset::TicksPerDay) % DateTimeOffset::TicksPerDay;
    const auto seconds = static_cast<int>(ticksOfDay / DateTimeOffset::TicksPerSecond);
    return TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" + TwoDigits(seconds % 60);
}

std::string Fmt::Date(const DateTimeOffset& at) {
    const CivilDate date = at.ToLocalTime().Date();
    char year[16];
    std::snprintf(year, sizeof year, "%04d", date.Year);
    return TwoDigits(date.Day) + "." + TwoDigits(date.Month) + "." + year;
}

}  // namespace velmaro::app
