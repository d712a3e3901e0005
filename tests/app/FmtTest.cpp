/*
 * Compares the text Fmt makes from numbers, durations and instants with exact literals. The number
 * cases sit in one table whose calls run while it is built; a loop then compares the strings. The
 * clock test fixes the time zone first, because its expected texts are local times.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/common/Fmt.h"
#include "base/Errors.h"
#include "support/ScopedTimeZone.h"

namespace velmaro::app {
namespace {

const std::string Thin = "\xE2\x80\xAF";  // U+202F

TEST(FmtTest, NumbersFollowTheTurkishFormsWithHalvesToEven) {
    struct Case {
        std::string Got;
        std::string Expected;
    };
    // Int groups thousands but Dec does not: 1234567.891 gives 1234567,9. Mm drops a zero decimal,
    // so 29.96 rounds to 30,0 and reads 30. Sec takes milliseconds: 250 is 0.25, a half that goes
    // to the even 0,2.
    const std::vector<Case> cases = {
        {Fmt::Int(1234567), "1" + Thin + "234" + Thin + "567"},
        {Fmt::Int(999), "999"},
        {Fmt::Int(-1234.4), "-1" + Thin + "234"},
        {Fmt::Int(2.5), "2"},
        {Fmt::Int(3.5), "4"},
        {Fmt::Int(0), "0"},
        {Fmt::Dec(1.005, 2), "1,00"},
        {Fmt::Dec(12.5, 0), "12"},
        {Fmt::Dec(13.5, 0), "14"},
        {Fmt::Dec(0.125, 2), "0,12"},
        {Fmt::Dec(2.675, 2), "2,68"},  // 2.675 * 100 is exactly 267.5 in binary
        {Fmt::Dec(-3.14159, 3), "-3,142"},
        {Fmt::Dec(1234567.891, 1), "1234567,9"},
        {Fmt::Dec(0.000001, 3), "0,000"},
        {Fmt::Dec(99.96, 1), "100,0"},
        {Fmt::Dec(7, 15), "7,000000000000000"},
        {Fmt::Dec(std::nan(""), 1), "NaN"},
        {Fmt::Dec(std::numeric_limits<double>::infinity(), 1), "Infinity"},
        {Fmt::Mm(45.02), "45"},
        {Fmt::Mm(35.1), "35,1"},
        {Fmt::Mm(50), "50"},
        {Fmt::Mm(50.8), "50,8"},
        {Fmt::Mm(29.96), "30"},
        {Fmt::Sec(1530), "1,5 sn"},
        {Fmt::Sec(1550), "1,6 sn"},
        {Fmt::Sec(250), "0,2 sn"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(test.Got, test.Expected);
    }
}

TEST(FmtTest, MoreThanFifteenDecimalsIsAnArgumentError) {
    // The table above accepts 0 and 15 decimals, so 16 and -1 are the nearest values outside the
    // range.
    EXPECT_THROW(Fmt::Dec(1, 16), ArgumentError);
    EXPECT_THROW(Fmt::Dec(1, -1), ArgumentError);
}

TEST(FmtTest, TimeAndDateAreShownOnThisComputersClock) {
    velmaro::testing::ScopedTimeZone zone("Europe/Istanbul");
    // Istanbul is three hours ahead, so 21:05:59 becomes 00:05:59 of the next day, which also
    // turns the year.
    const DateTimeOffset at = DateTimeOffset::FromParts({2024, 12, 31}, 21, 5, 59, 0, 0);
    EXPECT_EQ(Fmt::Time(at), "00:05");
    EXPECT_EQ(Fmt::TimeWithSeconds(at), "00:05:59");
    EXPECT_EQ(Fmt::Date(at), "01.01.2025");
    const DateTimeOffset morning = DateTimeOffset::FromParts({2024, 3, 7}, 9, 5, 0, 0, 0);
    EXPECT_EQ(Fmt::Time(morning), "12:05");
    EXPECT_EQ(Fmt::Date(morning), "07.03.2024");
}

}  // namespace
}  // namespace velmaro::app
