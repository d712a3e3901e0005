// Random GUIDs: the version 4 and variant bits are set in every id, the digits
// are lower-case hexadecimal, the hyphens sit where the text form puts them,
// and no two ids of a run repeat.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/RandomId.h"

namespace velmaro::platform {
namespace {

bool IsLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

TEST(RandomId, DigitsCarryTheVersionAndVariantOfARandomGuid) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string digits = RandomId::GuidDigits();
        ASSERT_EQ(digits.size(), 32U) << digits;
        for (char c : digits)
            ASSERT_TRUE(IsLowerHex(c)) << digits;
        EXPECT_EQ(digits[12], '4') << digits;
        EXPECT_NE(std::string("89ab").find(digits[16]), std::string::npos) << digits;
        EXPECT_TRUE(seen.insert(digits).second) << "repeated " << digits;
    }
}

TEST(RandomId, TextFormGroupsTheDigitsEightFourFourFourTwelve) {
    const std::string text = RandomId::Guid();
    ASSERT_EQ(text.size(), 36U) << text;
    std::string digits;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        EXPECT_EQ(text[i] == '-', dash) << text << " at " << i;
        if (!dash) digits += text[i];
    }
    EXPECT_EQ(digits[12], '4') << text;
    EXPECT_NE(std::string("89ab").find(digits[16]), std::string::npos) << text;
}

}  // namespace
}  // namespace velmaro::platform
