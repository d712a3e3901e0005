/*
 * Pins the rounding helpers at the points where simple formulas go wrong: exact halves, values too
 * large to scale, NaN and infinities. Halves follow the chosen rule, integer truncation saturates,
 * and clamping lets NaN through.
 */
#include "base/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmaro {
namespace {

TEST(Rounding, HalvesGoToTheirRuleAndTheRestToTheNearest) {
    struct Case {
        double Value;
        double HalfEven;
        double HalfAway;
    };
    // The value just below one half catches the floor(x + 0.5) shortcut, whose sum rounds up to 1.
    // EXPECT_EQ treats -0.0 and 0 as equal, so the sign of zero is not checked.
    const Case cases[] = {
        {0.5, 0, 1},           {1.5, 2, 2},    {2.5, 2, 3},    {-0.5, -0.0, -1},
        {-2.5, -2, -3},        {2.4999, 2, 2}, {2.5001, 3, 3}, {0.49999999999999994, 0, 0},
        {1e300, 1e300, 1e300},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rounding::HalfToEven(c.Value), c.HalfEven) << c.Value;
        EXPECT_EQ(Rounding::HalfAwayFromZero(c.Value), c.HalfAway) << c.Value;
    }
    EXPECT_TRUE(std::isnan(Rounding::HalfToEven(std::nan(""))));
}

TEST(Rounding, DecimalsRoundHalvesToEvenBelowTheLimitOnly) {
    // 0.125 and 0.375 are exact in binary, so scaling by 100 gives true halves: 12.5 goes to 12
    // and 37.5 to 38.
    EXPECT_EQ(Rounding::ToDecimals(0.125, 2), 0.12);
    EXPECT_EQ(Rounding::ToDecimals(0.375, 2), 0.38);
    EXPECT_EQ(Rounding::ToDecimals(66.666, 1), 66.7);
    EXPECT_EQ(Rounding::ToDecimals(2e16 + 2, 2), 2e16 + 2);
    EXPECT_TRUE(std::isinf(Rounding::ToDecimals(INFINITY, 2)));
}

TEST(Rounding, TruncationSaturatesAndMapsNanToZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A plain C++ cast is undefined for NaN and out-of-range values, so these results need
    // explicit handling.
    EXPECT_EQ(TruncateToInt32(nan), 0);
    EXPECT_EQ(TruncateToInt32(-7.9), -7);
    EXPECT_EQ(TruncateToInt32(1e12), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(TruncateToInt32(-1e12), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(TruncateToInt64(1e30), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(TruncateToInt64(-1e30), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(TruncateToInt64(nan), 0);
}

TEST(Rounding, UnitClampKeepsNanAndTheInside) {
    const double cases[][2] = {{-0.25, 0}, {0, 0}, {0.3, 0.3}, {1, 1}, {1.5, 1}, {-INFINITY, 0}, {INFINITY, 1}};
    for (const auto& [value, clamped] : cases) {
        EXPECT_EQ(Clamp01(value), clamped) << value;
    }
    EXPECT_TRUE(std::isnan(Clamp01(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace velmaro
