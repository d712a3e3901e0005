/*
 * Covers both sides of the text search: the tokens and key stored for a job, and the match
 * expressions and LIKE pattern built from what a user types. The two sides have to agree on their
 * folding, because a typed term is matched as a prefix of a stored token. The expected strings
 * therefore fix the order and spelling of the tokens exactly.
 */
#include "archive/SearchText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmaro::archive {
namespace {

TEST(SearchTextTest, TokensListEveryFormOnceInOrder) {
    // The phone's digits 905321112233 lose the 90 to give the local number 5321112233, which is
    // listed again with a leading 0 and as its last seven and last four digits. The job number
    // appears joined, without its first part, as its last part, and then as the parts not yet
    // listed.
    EXPECT_EQ(SearchText::Tokens("K7M-2418-0A", "Örnek Müşteri", "+90 (532) 111 22 33", "", ""),
              "ornek musteri 905321112233 5321112233 05321112233 1112233 2233 k7m24180a 24180a 0a k7m 2418");
}

TEST(SearchTextTest, PhoneFormsFollowTheLocalNumber) {
    struct Case {
        std::string Phone;
        std::string Tokens;
    };
    // 123 is too short for separate endings. 00 has no local number left once its zeros go, so the
    // form with a leading 0 is just 0.
    const std::vector<Case> cases = {
        // "0" + local equals the digits themselves and is listed once
        {"0532 111 22 33", "05321112233 5321112233 1112233 2233"},
        // twelve digits not starting with 90: only the leading zeros go
        {"004953211122", "004953211122 4953211122 04953211122 3211122 1122"},
        {"123", "123 0123"},
        {"00", "00 0"},
        {"yok", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SearchText::Tokens("", std::nullopt, c.Phone, "", ""), c.Tokens) << c.Phone;
    }
}

TEST(SearchTextTest, FormerNumbersAndProductWordsJoinTheTokens) {
    // The former number follows the current one and adds only new tokens, so k7m is not repeated.
    // The product words come last although they are passed before it, and v-45 becomes v45.
    EXPECT_EQ(SearchText::Tokens("K7M-2419-01", "Ali", std::nullopt, "vesikalik v-45 biyometrik", "K7M-2418-0A"),
              "ali k7m241901 241901 01 k7m 2419 k7m24180a 24180a 0a 2418 vesikalik v45 biyometrik");
}

TEST(SearchTextTest, MatchExpressionsHoldOnlyQuotedLettersAndDigits) {
    struct Case {
        std::string Typed;
        std::optional<std::string> Match;
    };
    // Digit groups that form a phone number are joined into one term, as in 532 111 2233, while 1
    // 2 stays two terms that must both match. Input without a letter or digit gives no expression
    // at all.
    const std::vector<Case> cases = {
        {"Örnek", R"(("ornek"*))"},
        {"24-0a", R"(("240a"*))"},
        {"0532 111-22-33", R"(("05321112233"*))"},
        {"532 111 2233", R"(("5321112233"*))"},
        {"11", R"(("11"*))"},
        {"1 2", R"(("1"*) AND ("2"*))"},
        {"k7m 2418 0a", R"(("k7m"*) AND ("2418"*) AND ("0a"*))"},
        {"K7M-2418-OA", R"(("k7m2418oa"*))"},
        {"ılgaz", R"(("ilgaz"*))"},
        {"--", std::nullopt},
        {"()", std::nullopt},
        {"   ", std::nullopt},
        // operator text of the full-text syntax loses its meaning
        {R"(a" OR "b)", R"(("a"*) AND ("or"*) AND ("b"*))"},
        {"NEAR(x y", R"(("nearx"*) AND ("y"*))"},
        {"*", std::nullopt},
        {"-x", R"(("x"*))"},
        {"tokens:ornek", R"(("tokensornek"*))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SearchText::MatchExpr(c.Typed), c.Match) << c.Typed;
    }
}

TEST(SearchTextTest, StoredNumbersKeepTheirLettersAndOnlyTypedOnesAreReadAsDigits) {
    // The index tells look-alike numbers apart ...
    EXPECT_EQ(SearchText::Tokens("K7M-2418-0L", std::nullopt, std::nullopt, "", "K7M-2418-OI"),
              "k7m24180l 24180l 0l k7m 2418 k7m2418oi 2418oi oi");
    EXPECT_EQ(SearchText::SearchKey("K7M-2418-0L", std::nullopt, std::nullopt), "  K7M24180L");
    // ... and only a search that finds nothing as typed reads the letters as digits.
    struct Case {
        std::string Typed;
        std::optional<std::string> Widened;
    };
    // The letter L is read as 1 and O as 0, and the typed form stays as an alternative. When that
    // changes no term, the result is nullopt, so there is no second search to run.
    const std::vector<Case> cases = {
        {"K7M-2418-0L", R"(("k7m24180l"* OR "k7m241801"*))"},
        {"k7m 2418 oa", std::nullopt},  // a term without a digit or "-" is a word, not a number
        {"2418-OA ilgaz", R"(("2418oa"* OR "24180a"*) AND ("ilgaz"*))"},
        {"K7M-2418-0A", std::nullopt},
        {"sukru", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SearchText::LookAlikeMatchExpr(c.Typed), c.Widened) << c.Typed;
    }
}

TEST(SearchTextTest, ContainsPatternEscapesLikeWildcards) {
    // The backslash is the escape character, so it is doubled as well; only the outer percent
    // signs remain wildcards.
    EXPECT_EQ(SearchText::ContainsPattern("50%_a\\b"), "%50\\%\\_a\\\\b%");
    EXPECT_EQ(SearchText::ContainsPattern("a4"), "%a4%");
}

}  // namespace
}  // namespace velmaro::archive
