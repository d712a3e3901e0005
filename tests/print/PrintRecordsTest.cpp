/*
 * Compares presets, records and number texts with exact expected values, so a changed default,
 * order or wording appears as a failing comparison. The tests share no state and write no files,
 * so they can run in any order. Number formatting is checked on its own and again inside the
 * record texts, which print values such as 101.6 and 0.5.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "core/print/NumberText.h"
#include "core/print/Presets.h"
#include "core/print/PrintRecords.h"
#include "core/print/SpecPhotoSize.h"

namespace velmaro::print {
namespace {

TEST(PresetsTest, PapersInOrderAndLookupIgnoringCase) {
    std::vector<std::string> ids;
    for (const Paper& paper : Presets::Papers())
        ids.push_back(paper.Id);
    // The error text below has to list the known ids in this same order.
    EXPECT_EQ(ids, (std::vector<std::string>{"10x15", "13x18", "4x6in", "5x7in", "a4"}));

    struct Case {
        const char* Asked;
        Paper Expected;
    };
    const std::vector<Case> found{
        {"A4", {"a4", "A4", 210, 297}},
        {"a4", {"a4", "A4", 210, 297}},
        {"4X6IN", {"4x6in", "4×6 in (dye-sub 10×15)", 101.6, 152.4}},
        {"5x7In", {"5x7in", "5×7 in (dye-sub 13×18)", 127, 177.8}},
        {"10X15", {"10x15", "10×15 cm", 100, 150}},
        {"13x18", {"13x18", "13×18 cm", 130, 180}},
    };
    for (const auto& c : found)
        EXPECT_EQ(Presets::PaperById(c.Asked), c.Expected) << c.Asked;

    // The lookup ignores case but does not trim or normalise: "a4 " keeps its trailing blank, and
    // 10×15 has a multiplication sign in place of the letter x, so both count as unknown.
    for (const std::string unknown : {"", "b5", "a4 ", "10×15"}) {
        try {
            Presets::PaperById(unknown);
            ADD_FAILURE() << "found '" << unknown << "'";
        } catch (const ArgumentError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Bilinmeyen kâğıt: " + unknown + " (var olanlar: 10x15, 13x18, 4x6in, 5x7in, a4)");
        }
    }
}

// NaN differs from itself under IEEE comparison, so a plain memberwise comparison would make a
// paper with a NaN width unequal to its own copy.
TEST(PrintRecordsTest, ValueEqualityCountsNanAsEqual) {
    const Cell a{"bio", 14, 29, 35, 45, false};
    EXPECT_EQ(a, (Cell{"bio", 14, 29, 35, 45, false}));
    EXPECT_NE(a, (Cell{"bio", 14, 29, 35, 45, true}));
    // Unlike the paper lookup, record equality respects the case of ids.
    EXPECT_NE(a, (Cell{"BIO", 14, 29, 35, 45, false}));
    const std::optional<Cell> none;
    EXPECT_NE(std::optional<Cell>(a), none);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ((Paper{"p", "P", nan, 1}), (Paper{"p", "P", nan, 1}));
    EXPECT_EQ((LayoutOptions{nan}), (LayoutOptions{nan}));
}

TEST(PrintRecordsTest, TextForms) {
    EXPECT_EQ(Presets::PaperById("4x6in").ToText(),
              "Paper { Id = 4x6in, Name = 4×6 in (dye-sub 10×15), WidthMm = 101.6, HeightMm = 152.4 }");
    // Nothing is set before printing, so this text also pins the default options.
    EXPECT_EQ(LayoutOptions{}.ToText(),
              "LayoutOptions { GapMm = 2, MarginMm = 0, AllowRotate = True, AllowZeroGapFallback = True, "
              "ForceRotate = False }");
    EXPECT_EQ((Cell{"bio", 14, 0.5, 35, 45, true}).ToText(),
              "Cell { SizeId = bio, X = 14, Y = 0.5, W = 35, H = 45, Rotated = True }");
}

TEST(NumberTextTest, ShortestAndPatterns) {
    struct Case {
        double Value;
        const char* Shortest;
        const char* TwoDecimals;
        const char* OneDecimal;
    };
    const std::vector<Case> cases{
        {2, "2", "2", "2"},
        {1.5, "1.5", "1.5", "1.5"},
        {0, "0", "0", "0"},
        {4.0 / 3.0, "1.3333333333333333", "1.33", "1.3"},
        {1.005, "1.005", "1.01", "1"},
        {0.125, "0.125", "0.13", "0.1"},
        {99.84, "99.84", "99.84", "99.8"},
        {148.17, "148.17", "148.17", "148.2"},
        {-2.5, "-2.5", "-2.5", "-2.5"},
        {1e16, "1E+16", "1E+16", "1E+16"},
        {0.00001, "1E-05", "0", "0"},
        {0.0001, "0.0001", "0", "0"},
        {1000000, "1000000", "1000000", "1000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberText::Shortest(c.Value), c.Shortest) << c.Value;
        EXPECT_EQ(NumberText::UpTo(c.Value, 2), c.TwoDecimals) << c.Value;
        EXPECT_EQ(NumberText::UpTo(c.Value, 1), c.OneDecimal) << c.Value;
    }
}

TEST(SpecPhotoSizeTest, TakesIdTurkishNameAndPrintSize) {
    PhotoSpec spec;
    spec.Id = "tr-pasaport";
    // Names must hold a map before the arrow on the next line may be used.
    spec.Names = OrderedMap<std::string>{};
    spec.Names->Set("tr", "Türk pasaportu");
    spec.Size = SizeMm{50, 60};
    EXPECT_EQ(SpecPhotoSize::From(spec), (PhotoSize{"tr-pasaport", "Türk pasaportu", 50, 60}));
}

}  // namespace
}  // namespace velmaro::print
