#include <gtest/gtest.h>

#include "archive/JobNumber.h"
#include "archive/JobState.h"
#include "base/Errors.h"

namespace velmaro::archive {
namespace {

TEST(JobNumberTest, PrintsTheSequenceWithTwoOrThreeBase36Digits) {
    struct Case {
        std::int32_t Seq;
        const char* Text;
    };
    // Digits run from 0 to 9 and then A to Z, padded to two places. 1295 is 35 * 36 + 35 and
    // prints as ZZ; 1296 is 36 * 36 and needs a third digit.
    for (const Case& c :
         {Case{0, "K7M-2418-00"}, Case{1, "K7M-2418-01"}, Case{35, "K7M-2418-0Z"}, Case{36, "K7M-2418-10"},
          Case{1295, "K7M-2418-ZZ"}, Case{1296, "K7M-2418-100"}, Case{46655, "K7M-2418-ZZZ"}}) {
        EXPECT_EQ((JobNumber{"K7M", "2418", c.Seq}.ToString()), c.Text) << c.Seq;
    }
}

TEST(JobNumberTest, RefusesASequenceThatThreeDigitsCannotShow) {
    // 46656 is 36 * 36 * 36, one past ZZZ.
    for (std::int32_t seq : {46656, -1}) {
        try {
            (void)JobNumber{"K7M", "2418", seq}.ToString();
            FAIL() << seq;
        } catch (const ArgumentError& error) {
            EXPECT_STREQ(error.what(), "sıra hane sayısına sığmıyor");
        }
    }
}

TEST(JobNumberTest, WeekKeyIsTheIsoWeekOfTheLocalDate) {
    struct Case {
        CivilDate Date;
        int Hour;
        int OffsetMinutes;
        const char* Week;
    };
    // The key is the last two digits of the ISO year followed by the week. Monday 30 December 2024
    // at 00:00 +03:00 is still Sunday in UTC, so a key taken from UTC would be 2452 instead of
    // 2501.
    for (const Case& c : {
             Case{{2021, 1, 3}, 12, 0, "2053"},     // Sunday still in the last week of 2020
             Case{{2024, 12, 30}, 0, 180, "2501"},  // Monday of week 1 of 2025
             Case{{2026, 1, 1}, 23, -300, "2601"},
             Case{{2024, 5, 2}, 14, 180, "2418"},
             Case{{2020, 12, 31}, 23, 840, "2053"},  // 2020 had 53 weeks
             Case{{2027, 1, 1}, 0, 0, "2653"},       // Friday belongs to 2026's week 53
             Case{{2000, 1, 3}, 0, 0, "0001"},
         }) {
        DateTimeOffset date = DateTimeOffset::FromParts(c.Date, c.Hour, 0, 0, 0, c.OffsetMinutes);
        EXPECT_EQ(JobNumber::WeekOf(date), c.Week) << date.ToRoundTrip();
    }
}

TEST(JobNumberTest, NormalizeReadsTypedInput) {
    struct Case {
        const char* Input;
        const char* Normalized;
    };
    // Letters such as ş or ğ are dropped and not turned into S or G, and so are separators and
    // invalid UTF-8 bytes. The literal after \xfe is split because the following "a" would
    // otherwise be read as part of the hex escape.
    for (const Case& c :
         {Case{"k7m 2418.0a", "K7M24180A"}, Case{"K7M-2418-OA", "K7M24180A"}, Case{"  k7m_2418-0a\t", "K7M24180A"},
          Case{"İıIiLlOo", "11111100"}, Case{"şüçğ-K7M", "K7M"}, Case{"ſ", "S"},
          Case{"\xff\xfe"
               "a",
               "A"},
          Case{"", ""}, Case{"K7M/../2418", "K7M2418"}}) {
        EXPECT_EQ(JobNumber::Normalize(c.Input), c.Normalized) << c.Input;
    }
}

TEST(JobNumberTest, StoredNumbersAreReadExactlyAsWritten) {
    // "0L" is a real number with sequence 21. Folding it as typed input would give "01", which is
    // another job.
    EXPECT_EQ(JobNumber::Compact("K7M-2418-0L"), "K7M24180L");
    EXPECT_EQ(JobNumber::Compact("k7m 2418 oı"), "K7M2418OI");
    struct Case {
        const char* Text;
        std::optional<JobNumber> Expected;
    };
    // With the letter O kept, "OA" is 24 * 36 + 10 = 874. Lower case, missing dashes and a letter
    // in the week are refused.
    for (const Case& c : {
             Case{"K7M-2418-01", JobNumber{"K7M", "2418", 1}},
             Case{"K7M-2418-0L", JobNumber{"K7M", "2418", 21}},
             Case{"K7M-2418-0I", JobNumber{"K7M", "2418", 18}},
             Case{"K7M-2418-OA", JobNumber{"K7M", "2418", 24 * 36 + 10}},
             Case{"KLM-2418-0A", JobNumber{"KLM", "2418", 10}},
             Case{"K7M-2418-100", JobNumber{"K7M", "2418", 1296}},
             Case{"K7M-2418-0A-2", std::nullopt},  // a family member has no number of its own
             Case{"k7m-2418-0l", std::nullopt},
             Case{"K7M 2418 0L", std::nullopt},
             Case{"K7M-24I8-01", std::nullopt},
             Case{"K7M24180L", std::nullopt},
         }) {
        EXPECT_EQ(JobNumber::ParseExact(c.Text), c.Expected) << c.Text;
    }
}

TEST(JobNumberTest, NormalizeStudioNeedsThreeCharacters) {
    EXPECT_EQ(JobNumber::NormalizeStudio(" k7m "), "K7M");
    EXPECT_EQ(JobNumber::NormalizeStudio("K-7-M"), "K7M");
    // Input is refused if it does not leave exactly three characters, and the message repeats it
    // as it was given.
    for (const char* bad : {"K7", "K7MX", ""}) {
        try {
            (void)JobNumber::NormalizeStudio(bad);
            FAIL() << bad;
        } catch (const ArgumentError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("stüdyo kodu 3 hane base36 olmalı: ") + bad);
        }
    }
}

TEST(JobNumberTest, TryParseTable) {
    struct Case {
        const char* Input;
        std::optional<JobNumber> Expected;
    };
    // After folding, three characters are the studio, four the week and the remaining two or three
    // the sequence. "10Z" is 1296 + 35 = 1331. The dash in "0A-2" is lost, so it reads as the
    // three digits 0A2, or 10 * 36 + 2 = 362, and not as a family member.
    for (const Case& c : {
             Case{"k7m 2418 0a", JobNumber{"K7M", "2418", 10}},
             Case{"K7M.2418.OA", JobNumber{"K7M", "2418", 10}},
             Case{"K7M241810Z", JobNumber{"K7M", "2418", 1331}},
             Case{"K7M-2418-0A-2", JobNumber{"K7M", "2418", 362}},
             Case{"K7M-24A8-01", std::nullopt},
             Case{"K7M-2418-1", std::nullopt},
             Case{"K7M-2418-01-23", std::nullopt},
             Case{"", std::nullopt},
         }) {
        EXPECT_EQ(JobNumber::TryParse(c.Input), c.Expected) << c.Input;
    }
}

TEST(JobNumberTest, OnlyPrintedFormsAreFolderNames) {
    struct Case {
        const char* Text;
        bool Accepted;
    };
    // The text must be the form that would be printed, optionally with a dash and a numeric family
    // suffix. "0A0" would be sequence 360, which prints as "A0", so it is refused.
    for (const Case& c : {
             Case{"K7M-2418-0A", true},
             Case{"K7M-2418-100", true},
             Case{"K7M-2418-0A-2", true},
             Case{"K7M-2418-0A-12", true},
             Case{"k7m-2418-0a", false},
             Case{"K7M-2418-0A0", false},  // three digits only from 1296 up
             Case{"K7M-2418-0", false},
             Case{"K7M-2418-0A-", false},
             Case{"K7M-2418-0A-x", false},
             Case{"K7M-2418-0A/..", false},
             Case{"../../etc/passwd", false},
             Case{"K7M-2418-../x", false},
             Case{"K7M-24A8-0A", false},
             Case{"K7M 2418 0A", false},
             Case{"", false},
         }) {
        EXPECT_EQ(JobNumber::IsFolderName(c.Text), c.Accepted) << c.Text;
    }
}

TEST(JobStateTest, LabelsAndDoneStates) {
    struct Case {
        std::optional<std::string_view> Key;
        std::optional<std::string> Label;
        bool Done;
    };
    // Keys are matched by exact case, and one without a label of its own comes back unchanged. A
    // cancelled job does not count as done.
    for (const Case& c : {
             Case{"taslak", "taslak", false},
             Case{"islendi", "işlendi", false},
             Case{"basildi", "basıldı", true},
             Case{"dosyalandi", "dosyaya kaydedildi", true},
             Case{"gonderildi", "gönderildi", true},
             Case{"iptal", "iptal", false},
             Case{"silinecek", "silinecek", false},
             Case{"BASILDI", "BASILDI", false},
             Case{std::nullopt, std::nullopt, false},
         }) {
        EXPECT_EQ(JobState::Label(c.Key), c.Label) << c.Key.value_or("null");
        EXPECT_EQ(JobState::IsDone(c.Key), c.Done) << c.Key.value_or("null");
    }
}

}  // namespace
}  // namespace velmaro::archive
