/*
 * Pins down how a scan of several prints on white paper is told from a single photo, and which
 * region is kept. Most cases paint grey prints on a synthetic canvas, place face boxes by hand and
 * compare the whole result, including the text that names the steps taken. The line intervals and
 * the paper trim are also called directly, to test their limits without a full analysis.
 * Rectangles are given as left, top, right and bottom edges.
 */
#include <gtest/gtest.h>

#include "core/analyze/SheetDetector.h"
#include "tests/analyze/SyntheticFaces.h"

namespace velmaro::analyze {
namespace {

using imaging::RectI;
using namespace velmaro::testing;

// A face box of w x h centred on (cx, cy).
Face FaceAt(float cx, float cy, float w = 100, float h = 120) {
    return Face{cx - w / 2, cy - h / 2, w, h, 0.9f, {}};
}

TEST(SheetDetector, IntervalsFillOnlyShortInnerGaps) {
    // Builds the white-pixel count of each line for an image 100 pixels across: 100 inside a run,
    // 0 elsewhere. Runs include their first line and exclude their last, so {400, 403} is three
    // lines.
    auto lines = [](int32_t n, std::vector<LineBand> whiteRuns) {
        std::vector<int32_t> counts(static_cast<size_t>(n), 0);
        for (auto [from, to] : whiteRuns)
            std::fill(counts.begin() + from, counts.begin() + to, 100);
        return counts;
    };
    struct Case {
        const char* what;
        int32_t n;
        std::vector<LineBand> white;
        std::vector<LineBand> expected;
    };
    // The cases sit in pairs on both sides of a limit. Where the only band left is too short, as
    // with the 63 lines from 737 to 800, the whole range comes back instead of an empty list.
    const Case cases[] = {
        {"no white line", 800, {}, {{0, 800}}},
        {"3-line gap is filled", 800, {{400, 403}}, {{0, 800}}},
        {"4-line gap splits", 800, {{400, 404}}, {{0, 400}, {404, 800}}},
        {"63 lines are no band", 800, {{0, 737}}, {{0, 800}}},
        {"64 lines are a band", 800, {{0, 736}}, {{736, 800}}},
        {"short white run at the first line stays", 800, {{0, 2}}, {{2, 800}}},
        {"short white run at the last line stays", 800, {{798, 800}}, {{0, 798}}},
        {"margins and a gutter", 600, {{0, 30}, {290, 310}, {570, 600}}, {{30, 290}, {310, 570}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SheetDetector::Intervals(lines(c.n, c.white), 100, c.n), c.expected) << c.what;
    // A line is white from 97 % of its pixels on.
    EXPECT_EQ(SheetDetector::Intervals(std::vector<int32_t>(100, 97), 100, 100), (std::vector<LineBand>{{0, 100}}));
}

TEST(SheetDetector, NoFaceGivesTheWholeImage) {
    const SheetResult r = SheetDetector::Analyse(Canvas(300, 200).ToRgb(), {});
    EXPECT_EQ(r, (SheetResult{false, 0, 1, RectI{0, 0, 300, 200}, "no-face"}));
}

TEST(SheetDetector, SingleFaceOnAGreyBackdropIsTheFullFrame) {
    const SheetResult r = SheetDetector::Analyse(Canvas(800, 600).ToRgb(), {FaceAt(400, 300)});
    EXPECT_EQ(r, (SheetResult{false, 1, 1, RectI{0, 0, 800, 600}, "full"}));
}

TEST(SheetDetector, SinglePrintWithAWhiteMarginIsNotASheet) {
    Canvas canvas(800, 600, White);
    canvas.Fill(100, 80, 700, 520, Grey);
    const SheetResult r = SheetDetector::Analyse(canvas.ToRgb(), {FaceAt(400, 300)});
    // The region keeps some paper around the print: 12 pixels at left and right and 9 above and
    // below, which is 1.5 % of 800 and of 600.
    EXPECT_EQ(r, (SheetResult{false, 1, 1, RectI{88, 71, 712, 529}, "margin"}));
}

TEST(SheetDetector, TwoByTwoSheetIsCutToTheLargestFacesPrint) {
    Canvas canvas(800, 600, White);
    for (auto [x, y] : {std::pair{40, 30}, {410, 30}, {40, 310}, {410, 310}})
        canvas.Fill(x, y, x + 350, y + 260, Grey);
    // Each face is centred in its print and all are the same size, so the expected region shows
    // that the first one wins a tie. It keeps that print's left, right and bottom edges but starts
    // 9 lines above its top at 30.
    const std::vector<Face> faces = {FaceAt(215, 160), FaceAt(585, 160), FaceAt(215, 440), FaceAt(585, 440)};
    const SheetResult r = SheetDetector::Analyse(canvas.ToRgb(), faces);
    EXPECT_EQ(r, (SheetResult{true, 4, 4, RectI{40, 21, 390, 290}, "grid+faces+trim"}));
}

TEST(SheetDetector, SimilarFacesFromFortyPercentOfTheLargest) {
    Canvas canvas(800, 400, White);
    canvas.Fill(20, 20, 390, 380, Grey).Fill(410, 20, 780, 380, Grey);
    const Face largest = FaceAt(205, 200, 100, 100);
    const SheetResult forty = SheetDetector::Analyse(canvas.ToRgb(), {largest, FaceAt(595, 200, 40, 100)});
    EXPECT_TRUE(forty.IsSheet);
    EXPECT_EQ(forty.SimilarFaces, 2);
    EXPECT_EQ(forty.Cells, 2);
    // One pixel less in width drops the second face below 40 %. The gutter still cuts the image,
    // hence "grid", but one similar face makes no sheet.
    const SheetResult under = SheetDetector::Analyse(canvas.ToRgb(), {largest, FaceAt(595, 200, 39, 100)});
    EXPECT_FALSE(under.IsSheet);
    EXPECT_EQ(under.SimilarFaces, 1);
    EXPECT_EQ(under.Cells, 1);
    EXPECT_EQ(under.How, "grid");
}

TEST(SheetDetector, SimilarFacesWithoutPaperAreSeveralPeople) {
    struct Case {
        const char* what;
        std::vector<Face> faces;
        RectI region;
    };
    // The cut lies midway between the face centres, and the first of two equal faces keeps its
    // side: centres at 200 and 600 cut at x = 400, centres at 150 and 350 cut at y = 250.
    const Case cases[] = {
        {"side by side", {FaceAt(200, 300), FaceAt(600, 300)}, {0, 0, 400, 600}},
        // Exactly as far across as down: split above or below.
        {"diagonal tie", {FaceAt(150, 150, 100, 100), FaceAt(350, 350, 100, 100)}, {0, 0, 800, 250}},
    };
    for (const Case& c : cases) {
        const SheetResult r = SheetDetector::Analyse(Canvas(800, 600).ToRgb(), c.faces);
        EXPECT_EQ(r, (SheetResult{false, 2, 1, c.region, "faces"})) << c.what;
    }
}

TEST(SheetDetector, TrimLeavesAnUntouchedRegionUnclamped) {
    const std::vector<uint8_t> mask(100 * 100, 0);
    std::string how = "grid";
    // The region reaches past the 100 x 100 mask on every side. With nothing marked in the mask it
    // must come back as given, and how must gain no trim step.
    const RectI outside{-5, -5, 120, 120};
    EXPECT_EQ(SheetDetector::TrimPaper(mask, 100, 100, outside, FaceAt(50, 50, 20, 20), how), outside);
    EXPECT_EQ(how, "grid");
}

}  // namespace
}  // namespace velmaro::analyze
