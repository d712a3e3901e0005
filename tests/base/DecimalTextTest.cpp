/*
 * Pins how a double becomes text with a capped number of decimals: rounding works on the shortest
 * written digits, halves move away from zero, and a result of zero loses its minus sign.
 */
#include "base/DecimalText.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace velmaro {
namespace {

TEST(DecimalText, UpToRoundsTheWrittenDigitsAndDropsTrailingZeros) {
    struct Case {
        double Value;
        int Decimals;
        const char* Text;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {12.0, 1, "12"},
        {1.005, 2, "1.01"},  // its binary neighbour is 1.00499999...
        {1.45, 1, "1.5"},
        {0.05, 1, "0.1"},
        {-2.25, 1, "-2.3"},
        {-0.04, 1, "0"},
        {148.17, 1, "148.2"},
        {1e16, 1, "10000000000000000"},
        {1.5e15, 2, "1500000000000000"},
        {infinity, 1, "Infinity"},
        {-infinity, 2, "-Infinity"},
        {std::numeric_limits<double>::quiet_NaN(), 1, "NaN"},
    };
    // For 1.005 at two decimals, the written final 5 rounds up to 1.01, although the stored double
    // lies just below that half.
    for (const auto& c : cases) {
        EXPECT_EQ(DecimalText::UpTo(c.Value, c.Decimals), c.Text) << c.Value;
    }
    // Scaling the largest double for rounding would overflow; it is whole anyway.
    EXPECT_EQ(DecimalText::UpTo(std::numeric_limits<double>::max(), 2), "17976931348623157" + std::string(292, '0'));
    EXPECT_EQ(DecimalText::UpToOneDecimal(32.0), "32");
    // An absent value gives empty text, which keeps it distinct from a real zero.
    EXPECT_EQ(DecimalText::UpToOneDecimal(std::nullopt), "");
}

}  // namespace
}  // namespace velmaro
