#pragma once

#include <string>

#include "base/DateTimeOffset.h"

namespace velmaro::app {

// The few number, time and date forms shown to Turkish users: groups of
// thousands split by a narrow no-break space (U+202F), a decimal comma,
// millimetres without needless decimals and seconds with "sn". Rounding is
// halves-to-even on the binary value, as everywhere in the system; negative
// values keep "-", also when they round to zero.
struct Fmt {
    // Whole number with groups: 1234567 -> "1 234 567".
    static std::string Int(double x);
    // Exactly `digits` decimals after a comma (none for 0); digits above 15 is
    // an ArgumentError.
    static std::string Dec(double x, int digits);
    // The whole number when mm lies within 0.05 of it, else one decimal.
    static std::string Mm(double mm);
    // Milliseconds as seconds with one decimal: 1530 -> "1,5 sn".
    static std::string Sec(double ms);
    // The instant on this computer's clock as "HH:mm", "HH:mm:ss" and "dd.MM.yyyy".
    static std::string Time(const DateTimeOffset& at);
    static std::string TimeWithSeconds(const DateTimeOffset& at);
    static std::string Date(const DateTimeOffset& at);
};

}  // namespace velmaro::app
