/*
 * Tests trimming of a chosen set of bytes from both ends of a text, including at compile time.
 */
#include "base/AsciiText.h"

#include <gtest/gtest.h>

namespace velmaro {
namespace {

TEST(AsciiText, TrimDropsTheGivenBytesAtBothEndsOnly) {
    struct Case {
        std::string_view Text;
        std::string_view Bytes;
        std::string_view Trimmed;
    };
    // The second argument is a set, not a sequence: the three bytes of a byte order mark are
    // removed one by one, together with blanks and line feeds.
    const Case cases[] = {
        {"", ascii::Space, ""},
        {" \t\n\v\f\r", ascii::Space, ""},
        {"\r\n 1.2.3 \t\n", ascii::Space, "1.2.3"},
        {"a b", ascii::Space, "a b"},
        {"\xC2\xA0x\xC2\xA0", ascii::Space, "\xC2\xA0x\xC2\xA0"},  // a no-break space is not ASCII white space
        {"\xEF\xBB\xBF id \n", " \n\xEF\xBB\xBF", "id"},
        {"--x--", "-", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ascii::Trim(c.Text, c.Bytes), c.Trimmed) << c.Text;
    }
    static_assert(ascii::Trim(" x ") == "x");
}

}  // namespace
}  // namespace velmaro
