/*
 * Checks where the layout engine puts photo prints on a sheet of paper, in millimetres from the
 * top left corner. Most tests pass a paper, groups of a size and a count, and options to Compute,
 * then compare the cells, gaps and warnings with values worked out by hand. The expected numbers
 * follow from a centred block: the space left over is halved on both axes. The last test looks one
 * step earlier, at the arrangements offered for a single group.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Errors.h"
#include "core/print/LayoutEngine.h"
#include "core/print/Presets.h"

namespace velmaro::print {
namespace {

PhotoSize Size(const std::string& id, double w, double h) {
    return PhotoSize{id, id, w, h};
}

const Paper& Postcard() {
    return Presets::PaperById("10x15");
}

// W and H are the sides as placed: a turned 50x60 print is expected as W 60, H 50.
struct Position {
    double X;
    double Y;
    double W;
    double H;
    bool Rotated;
};

void ExpectCells(const SheetLayout& layout, const std::vector<Position>& expected) {
    // On a different count the ASSERT leaves this helper before the loop can index past the
    // shorter list; the calling test goes on.
    ASSERT_EQ(layout.Cells.size(), expected.size()) << layout.ToText();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Cell& cell = layout.Cells[i];
        EXPECT_DOUBLE_EQ(cell.X, expected[i].X) << "cell " << i;
        EXPECT_DOUBLE_EQ(cell.Y, expected[i].Y) << "cell " << i;
        EXPECT_DOUBLE_EQ(cell.W, expected[i].W) << "cell " << i;
        EXPECT_DOUBLE_EQ(cell.H, expected[i].H) << "cell " << i;
        EXPECT_EQ(cell.Rotated, expected[i].Rotated) << "cell " << i;
    }
}

struct WorkedCase {
    const char* Name;
    std::vector<Group> Groups;
    std::vector<Position> Cells;
    double GapX;
    double GapY;
    std::vector<std::string> Warnings;
};

TEST(LayoutEngineTest, WorkedExamplesOnThePostcard) {
    const PhotoSize bio = Size("bio", 35, 45);
    const PhotoSize visa = Size("visa", 50, 60);
    // For four 35x45 prints the block is 35 + 2 + 35 = 72 wide and 45 + 2 + 45 = 92 high, so it
    // starts at (100 - 72) / 2 = 14 and (150 - 92) / 2 = 29. Two 50x60 prints side by side need
    // 102 mm and fit only with the gap cut to 0. In the mixed case upright columns need 60 + 2 +
    // 60 + 2 + 45 = 169 mm; turned, the stack is 50 + 2 + 50 + 2 + 45 = 149 mm and starts at 0.5.
    const std::vector<WorkedCase> cases{
        {"four 35x45 in two columns",
         {{bio, 4}},
         {{14, 29, 35, 45, false}, {51, 29, 35, 45, false}, {14, 76, 35, 45, false}, {51, 76, 35, 45, false}},
         2,
         2,
         {}},
        {"two 50x60 in one column, a squeezed pair loses",
         {{visa, 2}},
         {{25, 14, 50, 60, false}, {25, 76, 50, 60, false}},
         2,
         2,
         {}},
        {"four 50x60 touch",
         {{visa, 4}},
         {{0, 14, 50, 60, false}, {50, 14, 50, 60, false}, {0, 76, 50, 60, false}, {50, 76, 50, 60, false}},
         0,
         2,
         {"visa: yatayda 2 mm boşluk sığmadı → 0 mm (bitişik, ortak kesim çizgisi)."}},
        {"two sizes: the 50x60 block turns, fewer squeezed gaps beat a lower stack",
         {{visa, 2}, {bio, 2}},
         {{20, 0.5, 60, 50, true}, {20, 52.5, 60, 50, true}, {14, 104.5, 35, 45, false}, {51, 104.5, 35, 45, false}},
         2,
         2,
         {"visa: sığdırmak için 90° döndürüldü."}},
        {"six 35x45 in three rows",
         {{bio, 6}},
         {{14, 5.5, 35, 45, false},
          {51, 5.5, 35, 45, false},
          {14, 52.5, 35, 45, false},
          {51, 52.5, 35, 45, false},
          {14, 99.5, 35, 45, false},
          {51, 99.5, 35, 45, false}},
         2,
         2,
         {}},
        {"a last row that is not full starts at the block's left edge",
         {{bio, 3}},
         {{14, 29, 35, 45, false}, {51, 29, 35, 45, false}, {14, 76, 35, 45, false}},
         2,
         2,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const SheetLayout layout = LayoutEngine::Compute(Postcard(), c.Groups);
        ExpectCells(layout, c.Cells);
        EXPECT_DOUBLE_EQ(layout.GapX, c.GapX);
        EXPECT_DOUBLE_EQ(layout.GapY, c.GapY);
        EXPECT_EQ(layout.Warnings, c.Warnings);
        EXPECT_EQ(layout.Paper, Postcard());
    }
}

TEST(LayoutEngineTest, SqueezedGapsAreWrittenWithTwoDecimals) {
    // Five rows of 29 mm in 150 mm leave 5 mm for four gaps.
    const SheetLayout column = LayoutEngine::Compute(Paper{"p", "P", 40, 150}, {{Size("s", 30, 29), 5}});
    // 150 - 5 * 29 = 5 mm, shared by four gaps, gives 1.25 instead of the wanted 2.
    EXPECT_DOUBLE_EQ(column.GapY, 1.25);
    EXPECT_DOUBLE_EQ(column.Cells[0].X, 5);
    EXPECT_EQ(column.Warnings, std::vector<std::string>{"Dikeyde 2 mm boşluk sığmadı → 1.25 mm."});

    // The gap is 1.5 mm and the margin 0; turning is off, narrower gaps are allowed and turning is
    // not forced. With turning off, one row of three is the only way to fit 40 mm high prints on
    // 50 mm.
    const LayoutOptions unturned{1.5, 0, false, true, false};
    // 3 * 32 + 2 * 1.5 = 99 mm fits in 100, so the gap stays as configured and no warning is
    // given.
    const SheetLayout roomy = LayoutEngine::Compute(Paper{"p", "P", 100, 50}, {{Size("s", 32, 40), 3}}, unturned);
    EXPECT_DOUBLE_EQ(roomy.GapX, 1.5);
    EXPECT_TRUE(roomy.Warnings.empty());
    // Three prints of 33 mm leave 1 mm for two gaps, 0.5 mm each. The warning names the group, as
    // the horizontal gap is its own; the vertical warning above has no name.
    const SheetLayout squeezed = LayoutEngine::Compute(Paper{"p", "P", 100, 50}, {{Size("s", 33, 40), 3}}, unturned);
    EXPECT_DOUBLE_EQ(squeezed.GapX, 0.5);
    EXPECT_EQ(squeezed.Warnings, std::vector<std::string>{"s: yatayda 1.5 mm boşluk sığmadı → 0.5 mm."});
}

TEST(LayoutEngineTest, SingleRowKeepsTheConfiguredGapAndMarginsCentre) {
    // A paper just high enough for one row: nothing vertical to squeeze.
    const SheetLayout row = LayoutEngine::Compute(Paper{"p", "P", 100, 45}, {{Size("s", 35, 45), 2}});
    // One row has no vertical gap to use, yet the configured 2 is reported and not 0.
    EXPECT_DOUBLE_EQ(row.GapY, 2);
    ExpectCells(row, {{14, 0, 35, 45, false}, {51, 0, 35, 45, false}});

    const SheetLayout margin =
        LayoutEngine::Compute(Postcard(), {{Size("s", 35, 45), 1}}, LayoutOptions{2, 5, true, true, false});
    // The 5 mm margin shrinks the usable area evenly, so the print stays centred: 5 + (90 - 35) /
    // 2 = 32.5 and 5 + (140 - 45) / 2 = 52.5.
    ExpectCells(margin, {{32.5, 52.5, 35, 45, false}});
}

TEST(LayoutEngineTest, OrientationChoices) {
    const PhotoSize visa = Size("visa", 50, 60);
    const PhotoSize square = Size("sq", 50, 50);
    // Forced turning turns every non-square size; a square never turns.
    const SheetLayout forced =
        LayoutEngine::Compute(Postcard(), {{visa, 1}, {square, 1}}, LayoutOptions{2, 0, true, true, true});
    ASSERT_EQ(forced.Cells.size(), 2u);
    EXPECT_TRUE(forced.Cells[0].Rotated);
    EXPECT_DOUBLE_EQ(forced.Cells[0].W, 60);
    EXPECT_FALSE(forced.Cells[1].Rotated);

    // A size that only fits turned needs AllowRotate.
    const PhotoSize wide = Size("wide", 120, 90);
    // 120 mm is wider than the 100 mm paper; turned, the print is 90 x 120 and fits.
    EXPECT_TRUE(LayoutEngine::Compute(Postcard(), {{wide, 1}}).Cells[0].Rotated);
    EXPECT_THROW(LayoutEngine::Compute(Postcard(), {{wide, 1}}, LayoutOptions{2, 0, false, true, false}),
                 InvalidOperationError);
}

TEST(LayoutEngineTest, TiesGoToTheFirstCombinationInOdometerOrder) {
    // Two single 50x60 prints on 100x112 mm: one of them must turn, and either way
    // scores the same; the first group varies slowest, so the second one turns.
    const SheetLayout layout =
        LayoutEngine::Compute(Paper{"p", "P", 100, 112}, {{Size("a", 50, 60), 1}, {Size("b", 50, 60), 1}});
    // Both upright need at least 120 mm of the 112. With one turned the stack is 60 + 2 + 50 = 112
    // and fits exactly, so it starts at 0. Turning both would fit too but turns more than needed.
    ExpectCells(layout, {{25, 0, 50, 60, false}, {20, 62, 60, 50, true}});
    EXPECT_EQ(layout.Warnings, std::vector<std::string>{"b: sığdırmak için 90° döndürüldü."});
}

TEST(LayoutEngineTest, FourBiometricPrintsOnEveryBuiltInPaper) {
    // Two and three columns tie on 13x18 and 5x7in; fewer columns come first. A4
    // holds all four in one row, the lowest stack.
    struct Case {
        const char* PaperId;
        std::vector<Position> Cells;
    };
    // On 13x18 two columns give (130 - 72) / 2 = 29 and (180 - 92) / 2 = 44; three columns also
    // need two rows, hence the tie. On A4 the row is 4 * 35 + 3 * 2 = 146 mm wide and starts at
    // (210 - 146) / 2 = 32.
    const std::vector<Case> cases{
        {"10x15", {{14, 29, 35, 45, false}, {51, 29, 35, 45, false}, {14, 76, 35, 45, false}, {51, 76, 35, 45, false}}},
        {"13x18", {{29, 44, 35, 45, false}, {66, 44, 35, 45, false}, {29, 91, 35, 45, false}, {66, 91, 35, 45, false}}},
        {"4x6in",
         {{14.8, 30.2, 35, 45, false},
          {51.8, 30.2, 35, 45, false},
          {14.8, 77.2, 35, 45, false},
          {51.8, 77.2, 35, 45, false}}},
        {"5x7in",
         {{27.5, 42.9, 35, 45, false},
          {64.5, 42.9, 35, 45, false},
          {27.5, 89.9, 35, 45, false},
          {64.5, 89.9, 35, 45, false}}},
        {"a4",
         {{32, 126, 35, 45, false}, {69, 126, 35, 45, false}, {106, 126, 35, 45, false}, {143, 126, 35, 45, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.PaperId);
        const SheetLayout layout = LayoutEngine::Compute(Presets::PaperById(c.PaperId), {{Size("bio", 35, 45), 4}});
        ExpectCells(layout, c.Cells);
        EXPECT_TRUE(layout.Warnings.empty());
    }
}

TEST(LayoutEngineTest, ThingsThatDoNotFit) {
    const PhotoSize bio = Size("bio", 35, 45);
    const PhotoSize visa = Size("visa", 50, 60);
    struct Case {
        const char* Name;
        std::vector<Group> Groups;
        LayoutOptions Options;
        std::string Message;
    };
    // Twelve 50x60 prints cover 36000 square millimetres, the postcard only 15000. The second case
    // is the mixed one from the worked examples, which fits only by turning or by squeezing a gap.
    // A count of zero is refused with the same error instead of giving an empty sheet. The message
    // lists the groups in the order given and shows the margin.
    const std::vector<Case> cases{
        {"too many prints", {{visa, 12}}, {}, "Sığmıyor: 12×50×60 → 10×15 cm (100×150 mm, kenar 0 mm)"},
        {"turning and narrower gaps both off",
         {{visa, 2}, {bio, 2}},
         LayoutOptions{2, 0, false, false, false},
         "Sığmıyor: 2×50×60 + 2×35×45 → 10×15 cm (100×150 mm, kenar 0 mm)"},
        {"count zero", {{bio, 0}}, {}, "Sığmıyor: 0×35×45 → 10×15 cm (100×150 mm, kenar 0 mm)"},
        {"wider than the paper both ways",
         {{Size("big", 160, 170), 1}},
         LayoutOptions{2, 2.5, true, true, false},
         "Sığmıyor: 1×160×170 → 10×15 cm (100×150 mm, kenar 2.5 mm)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            LayoutEngine::Compute(Postcard(), c.Groups, c.Options);
            ADD_FAILURE() << "no error";
        } catch (const InvalidOperationError& error) {
            EXPECT_EQ(std::string(error.what()), c.Message);
        }
    }
    // No groups at all is a mistake in the call, not a lack of space, so the exception type
    // differs.
    try {
        LayoutEngine::Compute(Postcard(), {});
        ADD_FAILURE() << "no error";
    } catch (const ArgumentError& error) {
        EXPECT_STREQ(error.what(), "En az bir grup gerekir");
    }
}

TEST(LayoutEngineTest, OptionsOfOneGroupInEnumerationOrder) {
    const auto options = LayoutEngine::Options({Size("v", 50, 60), 3}, 100, LayoutOptions{});
    // Each entry holds turned, gap, columns, rows, print width, print height and block width. Two
    // upright columns fit 100 mm only with gap 0, and three prints then take two rows. Two turned
    // columns would need 120 mm, so turning offers one column only. Upright comes before turned
    // and fewer columns before more, the order on which ties depend.
    const std::vector<LayoutEngine::Option> expected{
        {false, 2, 1, 3, 50, 60, 50},
        {false, 0, 2, 2, 50, 60, 100},
        {true, 2, 1, 3, 60, 50, 60},
    };
    EXPECT_EQ(options, expected);
    // With turning and narrower gaps both off, only the upright single column is left.
    EXPECT_TRUE(LayoutEngine::Options({Size("v", 50, 60), 3}, 100, LayoutOptions{2, 0, false, false, false}).size() ==
                1);
}

}  // namespace
}  // namespace velmaro::print
