#pragma once

#include <string>

#include "base/DateTimeOffset.h"

namespace velmaro::archive {

// Calendar arithmetic on local dates for the index's day bounds and names.
struct LocalDates {
    static CivilDate Today();
    static CivilDate AddDays(const CivilDate& date, int days);
    // Monday of the date's week.
    static CivilDate WeekStart(const CivilDate& date);
    // 00:00 of the date with the local offset in force then.
    static DateTimeOffset Midnight(const CivilDate& date);
    // "yyyyMMdd".
    static std::string Compact(const CivilDate& date);
    // "yyyyMMdd-HHmmss" of a local time, for folder names.
    static std::string Stamp(const DateTimeOffset& time);
};

}  // namespace velmaro::archive
