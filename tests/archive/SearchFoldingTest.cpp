/*
 * Pins down how text is prepared for searching: folding to plain lower case, splitting into words
 * and trimming, with the expected results listed in tables.
 */
#include "archive/SearchFolding.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace velmaro::archive {
namespace {

struct FoldCase {
    std::string In;
    std::string Out;
};

TEST(SearchFoldingTest, FoldsTurkishLettersAndCaseWithoutTheLocale) {
    // The Turkish locale must not change anything: I stays i, not ı.
    const char* turkish = std::setlocale(LC_ALL, "tr_TR.UTF-8");
    // Turkish letters and the circumflexed Î, â and Û lose their marks, but É is only lowered, so
    // Élan does not become elan.
    const std::vector<FoldCase> cases = {
        {"ÇİĞ ŞÜKÜR", "cig sukur"},
        {"İstanbul", "istanbul"},
        {"ISPARTA ılgaz", "isparta ilgaz"},
        {"Îmâr Ûmit", "imar umit"},
        {"Élan", "élan"},
        {"ÖZGÜR", "ozgur"},
        {"ΑΘΗΝΑ", "αθηνα"},  // other scripts: invariant lower case
        {"0532-111 (22) 33", "0532-111 (22) 33"},
        {"😀X", "😀x"},  // outside the basic plane: unchanged
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SearchFolding::Fold(c.In), c.Out) << c.In;
    }
    // A null result means the system lacks the Turkish locale and nothing was changed. The locale
    // belongs to the whole process, so later tests would otherwise inherit it.
    if (turkish != nullptr) std::setlocale(LC_ALL, "C");
}

TEST(SearchFoldingTest, WordsKeepOnlyLettersAndDigitsOfEachPiece) {
    struct Case {
        std::string In;
        std::vector<std::string> Out;
    };
    // Punctuation inside a piece is removed without splitting it, so a-b gives ab; a piece of
    // punctuation alone gives no word.
    const std::vector<Case> cases = {
        {"  örnek   müşteri ", {"örnek", "müşteri"}},
        {"a-b c.d", {"ab", "cd"}},
        {"-- () x", {"x"}},
        {"a\u00A0b\u2003c\td", {"a", "b", "c", "d"}},  // no-break and em spaces split too
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SearchFolding::Words(c.In), c.Out) << c.In;
    }
}

TEST(SearchFoldingTest, TrimUsesUnicodeWhiteSpace) {
    EXPECT_EQ(SearchFolding::Trim("\u00A0 k7m 2418\u3000"), "k7m 2418");
    EXPECT_EQ(SearchFolding::Trim(" \t "), "");
}

}  // namespace
}  // namespace velmaro::archive
