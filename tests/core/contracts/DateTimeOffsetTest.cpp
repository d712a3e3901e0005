/*
 * Checks how DateTimeOffset reads text, writes it back and reads the clock. Parse gives a result
 * that tests false for refused text, and accepted text is judged by the exact string ToIsoString
 * makes from it, so reading and writing are pinned together. Texts without an offset depend on the
 * time zone of the process, so their test sets TZ for its own scope. The clock test brackets
 * UtcNow between two system clock readings, since no fixed value could be expected.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/contracts/DateTimeOffset.h"

namespace velmaro {
namespace {

struct DateTimeCase {
    const char* Text;
    const char* Written;
};

TEST(DateTimeOffset, ReadsTheIsoFormsAndWritesTheCanonicalOne) {
    // A fraction is cut to seven digits, not rounded: .123456789 comes back as .1234567, where
    // rounding would give .1234568. Trailing zeros are dropped, Z is written as +00:00, and
    // missing seconds become :00.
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
        // Has to end the test on failure, because the next line dereferences the result.
        ASSERT_TRUE(parsed) << c.Text;
        EXPECT_EQ(parsed->ToIsoString(), c.Written) << c.Text;
    }
}

TEST(DateTimeOffset, RejectsWhatIsNotADateTime) {
    // Near misses of accepted forms: 2023 has no 29 February, +14:00 is read above while +15:00 is
    // refused, and a lower-case z or a trailing space is enough to fail.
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

// Pins TZ for one test and restores it afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        // Copied before setenv runs, since changing the environment can invalidate the pointer
        // from getenv.
        if (old != nullptr) old_ = old;
        // Keeps an unset TZ apart from one set to empty text, so the destructor knows whether to
        // set or unset it.
        had_ = old != nullptr;
        setenv("TZ", zone, 1);
        // Makes the C library take up the changed TZ; the destructor does the same after restoring
        // it.
        tzset();
    }
    ~ScopedTimeZone() {
        if (had_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

TEST(DateTimeOffset, AReadingWithoutOffsetTakesTheLocalOffsetOfThatTime) {
    // POSIX zones count westward, so CET-1 lies one hour east of UTC. Summer time runs from the
    // last Sunday of March to the last Sunday of October, which puts January at +01:00 and July at
    // +02:00.
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(DateTimeOffset::Parse("2024-01-15T12:00:00")->ToIsoString(), "2024-01-15T12:00:00+01:00");
    EXPECT_EQ(DateTimeOffset::Parse("2024-07-15T12:00:00")->ToIsoString(), "2024-07-15T12:00:00+02:00");
    EXPECT_EQ(DateTimeOffset::Parse("2024-07-15")->ToIsoString(), "2024-07-15T00:00:00+02:00");
}

TEST(DateTimeOffset, UtcNowIsTheSystemClockInUtc) {
    auto before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    DateTimeOffset now = DateTimeOffset::UtcNow();
    auto after = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    EXPECT_EQ(now.OffsetMinutes, 0);
    // Ticks count from the start of year 1, and 719162 days lie between that day and 1 January
    // 1970.
    const int64_t unixEpochTicks = 719162LL * 86400 * DateTimeOffset::TicksPerSecond;
    int64_t seconds = (now.UtcTicks() - unixEpochTicks) / DateTimeOffset::TicksPerSecond;
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
}

}  // namespace
}  // namespace velmaro
