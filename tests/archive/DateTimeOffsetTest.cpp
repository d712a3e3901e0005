/*
 * Checks the text form, parsing, clock values and zone conversion of DateTimeOffset. Values are
 * built from parts or from Unix time and compared as round-trip text, which has seven fraction
 * digits, that is steps of 100 ns, and an explicit offset. Tests that depend on local time first
 * pin the zone with ScopedTimeZone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "archive/DateTimeOffset.h"

namespace velmaro::archive {
namespace {

// Pins the process time zone for one test.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        // Keeps "not set" apart from an empty value, so the destructor can remove the variable
        // again instead of setting it.
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        // TZ belongs to the whole process, so it must be put back, and tzset is needed for the C
        // library to pick it up.
        saved_ ? ::setenv("TZ", saved_->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST(DateTimeOffsetTest, RoundTripTextHasSevenFractionDigitsAndTheOffset) {
    struct Case {
        // FromParts takes the offset in minutes, so -330 is written as -05:30.
        DateTimeOffset Value;
        const char* Text;
    };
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
    ScopedTimeZone zone("Europe/Istanbul");
    struct Case {
        const char* Text;
        std::optional<DateTimeOffset> Expected;
    };
    // A text without an offset takes the one the local zone had on that date: Istanbul gives 180
    // minutes in May 2024 but 120 in January 2010. Refused are impossible dates and hours, an
    // eighth fraction digit, a one-digit offset hour and an offset of 15 hours.
    for (const Case& c : {
             Case{"2024-05-02T14:03:07Z", DateTimeOffset::FromParts({2024, 5, 2}, 14, 3, 7, 0, 0)},
             Case{"2024-05-02T14:03:07.5+03:00", DateTimeOffset::FromParts({2024, 5, 2}, 14, 3, 7, 5000000, 180)},
             Case{"2024-05-02T14:03", DateTimeOffset::FromParts({2024, 5, 2}, 14, 3, 0, 0, 180)},
             Case{"2024-05-02", DateTimeOffset::FromParts({2024, 5, 2}, 0, 0, 0, 0, 180)},
             Case{"2010-01-15T10:00:00", DateTimeOffset::FromParts({2010, 1, 15}, 10, 0, 0, 0, 120)},  // winter time then
             Case{"2024-02-30T00:00:00Z", std::nullopt},
             Case{"2024-05-02T24:00:00Z", std::nullopt},
             Case{"2024-05-02T14:03:07.12345678Z", std::nullopt},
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
    ScopedTimeZone zone("Asia/Kolkata");
    DateTimeOffset now = DateTimeOffset::Now();
    // India is at +05:30 all year, so the expected value does not depend on the day the test runs.
    EXPECT_EQ(now.OffsetMinutes, 330);
    // The last two digits of the nanoseconds, 89, are below one 100 ns step and are dropped,
    // leaving .1234567.
    EXPECT_EQ(DateTimeOffset::FromUnixNanoseconds(1'700'000'000'123'456'789, 0).ToRoundTrip(),
              "2023-11-14T22:13:20.1234567+00:00");
    // The offset is given in seconds here, unlike the minutes of FromParts.
    EXPECT_EQ(DateTimeOffset::FromUnixNanoseconds(0, 3 * 3600).ToRoundTrip(), "1970-01-01T03:00:00.0000000+03:00");
}

TEST(DateTimeOffsetTest, ToLocalTimeKeepsTheInstant) {
    ScopedTimeZone zone("Europe/Berlin");
    struct Case {
        DateTimeOffset Value;
        const char* Local;
    };
    // The first value is 22:30 UTC on 1 May, which is 00:30 on 2 May in Berlin. The last is the
    // very instant at which summer time begins, so 01:00 UTC reads 03:00 and not 02:00.
    for (const Case& c : {
             Case{DateTimeOffset::FromParts({2024, 5, 2}, 1, 30, 0, 0, 180), "2024-05-02T00:30:00.0000000+02:00"},
             Case{DateTimeOffset::FromParts({2024, 12, 31}, 23, 30, 0, 0, 0), "2025-01-01T00:30:00.0000000+01:00"},
             Case{DateTimeOffset::FromParts({2024, 3, 31}, 1, 0, 0, 0, 0), "2024-03-31T03:00:00.0000000+02:00"},
         }) {
        DateTimeOffset local = c.Value.ToLocalTime();
        EXPECT_EQ(local.ToRoundTrip(), c.Local);
        EXPECT_EQ(local.UtcTicks(), c.Value.UtcTicks());
    }
}

}  // namespace
}  // namespace velmaro::archive
