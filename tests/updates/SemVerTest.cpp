/*
 * Fixes how version strings are parsed and ordered, and what UpdatePlatform reports for the
 * running program. Each table row carries its input and the expected result; the ordering rows are
 * compared in both directions, so swapping the arguments must flip the sign.
 */
#include "updates/SemVer.h"

#include "updates/UpdatePlatform.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmaro::updates {
namespace {

struct ParseCase {
    std::string Text;
    std::optional<SemVer> Expected;
};

TEST(SemVerTest, ParsesOnlyWellFormedVersions) {
    // Parsing is more lenient than strict SemVer: outer spaces, one small v, a missing patch and a
    // fourth part, even x, are accepted, but a fifth part is not. 2147483647 is the largest signed
    // 32-bit value, and one more is refused.
    const std::vector<ParseCase> cases = {
        {"1.2", SemVer{1, 2, 0, ""}},
        {"v1.2.3", SemVer{1, 2, 3, ""}},
        {"  1.2.3+build.7  ", SemVer{1, 2, 3, ""}},
        {"1.2.3.9", SemVer{1, 2, 3, ""}},
        {"1.2.3.x", SemVer{1, 2, 3, ""}},
        {"1.2.3-rc.1+sha.5", SemVer{1, 2, 3, "rc.1"}},
        {"1.2-beta-2", SemVer{1, 2, 0, "beta-2"}},
        {"2147483647.0.0", SemVer{2147483647, 0, 0, ""}},
        {"V1.2.3", std::nullopt},
        {"vv1.2.3", std::nullopt},
        {"1", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3-", std::nullopt},
        {"1.-2.3", std::nullopt},
        {"1.+2.3", std::nullopt},
        {"1.2.x", std::nullopt},
        {"1. 2.3", std::nullopt},
        {"1..3", std::nullopt},
        {"2147483648.0.0", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+build", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE("'" + c.Text + "'");
        EXPECT_EQ(SemVer::TryParse(c.Text), c.Expected);
    }
}

struct OrderCase {
    std::string Lower;
    std::string Higher;
};

TEST(SemVerTest, OrdersVersionsAndPreReleases) {
    // Numeric identifiers compare as numbers, so 2 is below 10, and they rank below words. A
    // leading space or minus still counts as numeric: " 7" is below 8, and -5 is below 3. Text
    // that does not parse ranks even below 0.0.1.
    const std::vector<OrderCase> ascending = {
        {"1.2.3-rc.1", "1.2.3"},
        {"1.2.3-alpha", "1.2.3-alpha.1"},
        {"1.2.3-2", "1.2.3-10"},
        {"1.2.3-10", "1.2.3-beta"},
        {"1.2.3-a. 7", "1.2.3-a.8"},
        {"1.2.3--5", "1.2.3-3"},
        {"1.2.3-3", "1.2.3-99999999999999999999"},  // beyond 64 bits: not numeric, above numbers
        {"1.2.3-Z", "1.2.3-a"},
        // By UTF-16 code units U+1F600 (D83D DE00) sorts below U+FF61, though its code point is higher.
        {"1.2.3-\xF0\x9F\x98\x80", "1.2.3-\xEF\xBD\xA1"},
        {"1.9.9", "1.10.0"},
        {"1.2.9", "2.0.0"},
        {"nonsense", "0.0.1"},
    };
    for (const OrderCase& c : ascending) {
        SCOPED_TRACE(c.Lower + " < " + c.Higher);
        EXPECT_EQ(SemVer::Compare(c.Lower, c.Higher), -1);
        EXPECT_EQ(SemVer::Compare(c.Higher, c.Lower), 1);
    }
    // Two texts that do not parse are equal to each other, and 07 equals 7 as a number.
    const std::vector<OrderCase> equal = {
        {"1.2.3.9", "1.2.3"}, {"1.2.3+a", "1.2.3+b"}, {"v1.2", "1.2.0"}, {"x", "y"}, {"1.2.3-07", "1.2.3-7"},
    };
    for (const OrderCase& c : equal) {
        SCOPED_TRACE(c.Lower + " == " + c.Higher);
        EXPECT_EQ(SemVer::Compare(c.Lower, c.Higher), 0);
    }
}

TEST(UpdatePlatformTest, ProgramVersionDropsBuildMetadata) {
    EXPECT_EQ(UpdatePlatform::VersionOf("1.4.0+abc123"), "1.4.0");
    EXPECT_EQ(UpdatePlatform::VersionOf("2.0.0-rc.1"), "2.0.0-rc.1");
    EXPECT_EQ(UpdatePlatform::VersionOf(""), "0.0.0");
    EXPECT_EQ(UpdatePlatform::VersionOf("+abc"), "0.0.0");
    EXPECT_TRUE(SemVer::TryParse(UpdatePlatform::CurrentVersion()).has_value());
    EXPECT_EQ(UpdatePlatform::CurrentRid().rfind("linux-", 0), 0u);
}

}  // namespace
}  // namespace velmaro::updates
