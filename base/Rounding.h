#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace velmaro {

// The system's rounding rules, in one place; code never rounds ad hoc. None of
// them depends on the floating-point rounding mode or the process locale.
struct Rounding {
    // Halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
    static double HalfToEven(double value) {
        if (!std::isfinite(value)) {
            return value;
        }
        const double floor = std::floor(value);
        const double diff = value - floor;
        if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0)) {
            return floor + 1.0;
        }
        return floor;
    }

    // Halves away from zero (2.5 -> 3, -2.5 -> -3).
    static double HalfAwayFromZero(double value) { return std::round(value); }

    // Rounds to n decimals, halves to even; values of 1e16 or more in magnitude
    // (which have no decimals to round) and non-finite values stay as they are.
    static double ToDecimals(double value, int decimals) {
        if (!(std::fabs(value) < 1e16)) {
            return value;
        }
        const double scale = std::pow(10.0, decimals);
        return HalfToEven(value * scale) / scale;
    }
};

// Float to integer by truncation toward zero, saturating at the type's range; NaN
// gives 0. A plain static_cast is undefined for NaN and out-of-range values.
inline int32_t TruncateToInt32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

inline int64_t TruncateToInt64(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 9.2233720368547758e18) {
        return std::numeric_limits<int64_t>::max();
    }
    if (value <= -9.2233720368547758e18) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(value);
}

// Halves to even, then saturating at int32's range as TruncateToInt32 does.
inline int32_t RoundToInt32(double value) {
    return TruncateToInt32(Rounding::HalfToEven(value));
}

// Below 0 becomes 0 and above 1 becomes 1; anything else, NaN included, stays as
// it is, so that a measurement that is missing stays missing in a score.
inline double Clamp01(double value) {
    if (value < 0) {
        return 0;
    }
    if (value > 1) {
        return 1;
    }
    return value;
}

}  // namespace velmaro
