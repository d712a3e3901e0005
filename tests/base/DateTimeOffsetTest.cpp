/*
 * Tests reading, writing and converting points in time that carry a UTC offset. Parse is checked
 * against two written forms: ToIsoString, which shortens the fraction, and ToRoundTrip, which
 * writes seven digits. Tests that depend on local time set their own zone through ScopedTimeZone,
 * so the machine's setting does not decide the result.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/DateTimeOffset.h"
#include "support/ScopedTimeZone.h"

namespace velmaro {
namespace {

struct DateTimeCase {
    const char* Text;
    const char* Written;
};

TEST(DateTimeOffset, ReadsTheIsoFormsAndWritesTheCanonicalOne) {
    // Digits after the seventh are cut off, not rounded: .123456789 becomes .1234567. Trailing
    // zeros are dropped, Z is written as +00:00, and missing seconds become 00.
    const DateTimeCase cases[] = {
        {"2024-05-01T10:20:30.5+03:00", "2024-05-01T10:20:30.5+03:00"},
        {"2024-05-01T10:20:30+03:00", "2024-05-01T10:20:30+03:00"},
        {"2024-05-01T10:20:30Z", "2024-05-01T10:20:30+00:00"},
        {"2024-05-01T10:20:30.1234567-05:30", "2024-05-01T10:20:30.1234567-05:30"},
        {"2024-05-01T10:20:30.123456789+00:00", "2024-05-01T10:20:30.1234567+00:00"},
        {"2024-05-01T10:20:30.0100Z", "2024-05-01T10:20:30.01+00:00"},
        {"2024-05-01T10:20Z", "2024-05-01T10:20:00+00:00"},
        {"2024-02-29T23:59:59+14:00", "2024-02-29T23:59:59+14:00"},
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00+00:00"},
        {"9999-12-31T23:59:59.9999999Z", "9999-12-31T23:59:59.9999999+00:00"},
    };
    for (const auto& c : cases) {
        auto parsed = DateTimeOffset::Parse(c.Text);
        ASSERT_TRUE(parsed) << c.Text;
        EXPECT_EQ(parsed->ToIsoString(), c.Written) << c.Text;
    }
}

TEST(DateTimeOffset, RejectsWhatIsNotADateTime) {
    // These rows mark the edges of the format: offsets end at 14 hours, hour 24 is refused, years
    // start at 1, and 2023 has no 29 February. A lower-case z or a trailing space is not forgiven
    // either.
    const char* bad[] = {"",
                         "2024-5-01T10:20:30Z",
                         "2024-05-01 10:20:30Z",
                         "2024-13-01T10:20:30Z",
                         "2023-02-29T10:20:30Z",
                         "2024-05-01T24:00:00Z",
                         "2024-05-01T10:60:00Z",
                         "2024-05-01T10:20:30.Z",
                         "2024-05-01T10:20:30+3:00",
                         "2024-05-01T10:20:30+15:00",
                         "2024-05-01T10:20:30z",
                         "2024-05-01T10:20:30Z ",
                         "0000-01-01T00:00:00Z"};
    for (const char* text : bad) {
        EXPECT_FALSE(DateTimeOffset::Parse(text)) << text;
    }
}

using testing::ScopedTimeZone;

TEST(DateTimeOffset, AReadingWithoutOffsetTakesTheLocalOffsetOfThatTime) {
    // The rule is spelled out in POSIX form, so it needs no time zone database: summer time runs
    // from the last Sunday of March to the last Sunday of October. That makes January +01:00 and
    // July +02:00, and a bare date means local midnight.
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(DateTimeOffset::Parse("2024-01-15T12:00:00")->ToIsoString(), "2024-01-15T12:00:00+01:00");
    EXPECT_EQ(DateTimeOffset::Parse("2024-07-15T12:00:00")->ToIsoString(), "2024-07-15T12:00:00+02:00");
    EXPECT_EQ(DateTimeOffset::Parse("2024-07-15")->ToIsoString(), "2024-07-15T00:00:00+02:00");
}

TEST(DateTimeOffset, UtcNowIsTheSystemClockInUtc) {
    // Two clock readings enclose the tested one, so the check holds even if a second ends in
    // between.
    auto before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    DateTimeOffset now = DateTimeOffset::UtcNow();
    auto after = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    EXPECT_EQ(now.OffsetMinutes, 0);
    // Ticks count from 0001-01-01, which lies 719162 days before the Unix epoch; taking those days
    // off gives Unix seconds to compare.
    const int64_t unixEpochTicks = 719162LL * 86400 * DateTimeOffset::TicksPerSecond;
    int64_t seconds = (now.UtcTicks() - unixEpochTicks) / DateTimeOffset::TicksPerSecond;
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
}

TEST(DateTimeOffsetTest, RoundTripTextHasSevenFractionDigitsAndTheOffset) {
    struct Case {
        DateTimeOffset Value;
        const char* Text;
    };
    // The offset is one signed number of minutes: -330 is written as -05:30 and 840 as +14:00. A
    // single tick must keep its leading zeros and appear as .0000001, and a default value is the
    // first moment of year 1.
    for (const Case& c : {
             Case{DateTimeOffset::FromParts({2024, 5, 2}, 14, 3, 7, 1234567, 180), "2024-05-02T14:03:07.1234567+03:00"},
             Case{DateTimeOffset::FromParts({2025, 3, 14}, 9, 26, 53, 5897932, 0), "2025-03-14T09:26:53.5897932+00:00"},
             Case{DateTimeOffset::FromParts({1999, 12, 31}, 23, 59, 59, 0, -330), "1999-12-31T23:59:59.0000000-05:30"},
             Case{DateTimeOffset{}, "0001-01-01T00:00:00.0000000+00:00"},
             Case{DateTimeOffset::FromParts({2024, 2, 29}, 0, 0, 0, 1, 840), "2024-02-29T00:00:00.0000001+14:00"},
         }) {
        EXPECT_EQ(c.Value.ToRoundTrip(), c.Text);
        EXPECT_EQ(DateTimeOffset::Parse(c.Text), c.Value) << c.Text;
    }
}

TEST(DateTimeOffsetTest, ParseAcceptsShorterIsoFormsAndRefusesTheRest) {
    // The named zone brings its history along: Istanbul is at +03:00 in 2024 but was at +02:00 in
    // January 2010. The offset must therefore come from the date being read, not from today.
    ScopedTimeZone zone("Europe/Istanbul");
    struct Case {
        const char* Text;
        std::optional<DateTimeOffset> Expected;
    };
    for (const Case& c : {
             Case{"2024-05-02T14:03:07Z", DateTimeOffset::FromParts({2024, 5, 2}, 14, 3, 7, 0, 0)},
             Case{"2024-05-02T14:03:07.5+03:00", DateTimeOffset::FromParts({2024, 5, 2}, 14, 3, 7, 5000000, 180)},
             Case{"2024-05-02T14:03", DateTimeOffset::FromParts({2024, 5, 2}, 14, 3, 0, 0, 180)},
             Case{"2024-05-02", DateTimeOffset::FromParts({2024, 5, 2}, 0, 0, 0, 0, 180)},
             Case{"2010-01-15T10:00:00",
                  DateTimeOffset::FromParts({2010, 1, 15}, 10, 0, 0, 0, 120)},  // winter time then
             Case{"2024-02-30T00:00:00Z", std::nullopt},
             Case{"2024-05-02T24:00:00Z", std::nullopt},
             Case{"2024-05-02T14:03:07.12345678Z", DateTimeOffset::FromParts({2024, 5, 2}, 14, 3, 7, 1234567, 0)},
             Case{"2024-05-02T14:03:07+3:00", std::nullopt},
             Case{"2024-05-02T14:03:07+15:00", std::nullopt},
             Case{"2024-05-02 14:03:07", std::nullopt},
             Case{"dün", std::nullopt},
             Case{"", std::nullopt},
         }) {
        EXPECT_EQ(DateTimeOffset::Parse(c.Text), c.Expected) << c.Text;
    }
}

TEST(DateTimeOffsetTest, NowCarriesTheLocalOffset) {
    // Kolkata has no summer time, so 330 minutes is right on whatever day the test runs.
    ScopedTimeZone zone("Asia/Kolkata");
    DateTimeOffset now = DateTimeOffset::Now();
    EXPECT_EQ(now.OffsetMinutes, 330);
    // A tick is 100 nanoseconds, so the last two digits, 89, are dropped.
    EXPECT_EQ(DateTimeOffset::FromUnixNanoseconds(1'700'000'000'123'456'789, 0).ToRoundTrip(),
              "2023-11-14T22:13:20.1234567+00:00");
    // The offset is given in seconds here, unlike the minutes that FromParts takes.
    EXPECT_EQ(DateTimeOffset::FromUnixNanoseconds(0, 3 * 3600).ToRoundTrip(), "1970-01-01T03:00:00.0000000+03:00");
}

TEST(DateTimeOffsetTest, ToLocalTimeKeepsTheInstant) {
    ScopedTimeZone zone("Europe/Berlin");
    struct Case {
        DateTimeOffset Value;
        const char* Local;
    };
    // The first row is 22:30 UTC on 1 May, which is 00:30 on 2 May in Berlin. The second crosses
    // into a new year. The third is the instant summer time starts, when local clocks jump from
    // 02:00 to 03:00.
    for (const Case& c : {
             Case{DateTimeOffset::FromParts({2024, 5, 2}, 1, 30, 0, 0, 180), "2024-05-02T00:30:00.0000000+02:00"},
             Case{DateTimeOffset::FromParts({2024, 12, 31}, 23, 30, 0, 0, 0), "2025-01-01T00:30:00.0000000+01:00"},
             Case{DateTimeOffset::FromParts({2024, 3, 31}, 1, 0, 0, 0, 0), "2024-03-31T03:00:00.0000000+02:00"},
         }) {
        DateTimeOffset local = c.Value.ToLocalTime();
        EXPECT_EQ(local.ToRoundTrip(), c.Local);
        // Comparing UTC ticks shows that only the offset and the local reading changed.
        EXPECT_EQ(local.UtcTicks(), c.Value.UtcTicks());
    }
}

}  // namespace
}  // namespace velmaro
