#include <gtest/gtest.h>

#include <cmath>

#include "base/Rounding.h"
#include "core/compose/HeadTop.h"
#include "core/pipeline/MasterFraming.h"

namespace velmaro::pipeline {
namespace {

analyze::FaceAnalysis Upright(double headPx, double roll = 0) {
    analyze::FaceAnalysis a;
    analyze::HeadGeometry g;
    g.EyeMidX = 1000;
    g.EyeMidY = 800;
    g.UpX = 0;
    g.UpY = -1;
    g.CrownX = 1000;
    g.CrownY = 800 - headPx * 0.45;
    g.ChinX = 1000;
    g.ChinY = 800 + headPx * 0.55;
    g.HeadHeightPx = headPx;
    g.CrownMode = "skull";
    a.Head = g;
    analyze::FaceMetrics m;
    m.RollDeg = roll;
    a.Metrics = m;
    return a;
}

TEST(MasterFraming, LargeHeadsShrinkToTheLimitAndSmallOnesStay) {
    struct Case {
        double Head;
        double Scale;
    };
    for (const Case c : {Case{1800, 0.5}, Case{600, 1.0}}) {
        SCOPED_TRACE(c.Head);
        const MasterFrame f = MasterFraming::Frame(Upright(c.Head), FramingOptions{});
        const double hm = c.Head * c.Scale;
        EXPECT_EQ(f.Geometry.Scale, c.Scale);
        EXPECT_EQ(f.Geometry.HeadPx, hm);
        EXPECT_EQ(f.Width, static_cast<int32_t>(std::ceil(hm * 2.4)));
        // Eye line: 0.3 head above the crown plus the crown-to-eye distance.
        const double e = hm * 0.3 + hm * 0.45;
        EXPECT_EQ(f.Height, static_cast<int32_t>(std::ceil(hm * 0.55 + e + hm * 1.6)));
        EXPECT_EQ(f.Geometry.EyeMid, (std::vector<double>{f.Width * 0.5, Rounding::ToDecimals(e, 1)}));
        EXPECT_NEAR(f.Geometry.CrownArray()[1], hm * 0.3, 0.05);
        EXPECT_NEAR(f.Geometry.ChinArray()[1], hm * 0.3 + hm, 0.05);
        EXPECT_EQ(f.Geometry.Crown, f.Geometry.CrownSkull);
        EXPECT_EQ(f.Geometry.FrameBoxHeadUnits, (std::vector<double>{0.3, 1.6, 2.4}));
        const auto [x, y] = f.MasterFromSource.Apply(1000, 800);
        EXPECT_NEAR(x, f.Width * 0.5, 1e-9);
        EXPECT_NEAR(y, e, 1e-9);
    }
}

TEST(MasterFraming, RollIsTurnedBack) {
    // A head leaning 10 degrees: the chin below the eyes is turned straight under them.
    analyze::FaceAnalysis a = Upright(500, 10);
    const double rad = 10 * M_PI / 180;
    analyze::HeadGeometry& g = *a.Head;
    g.UpX = std::sin(rad);
    g.UpY = -std::cos(rad);
    g.ChinX = g.EyeMidX - g.UpX * 275;
    g.ChinY = g.EyeMidY - g.UpY * 275;
    const MasterFrame f = MasterFraming::Frame(a, FramingOptions{});
    EXPECT_EQ(f.Geometry.RollCorrectedDeg, -10);
    EXPECT_NEAR(f.Geometry.ChinArray()[0], f.Width * 0.5, 0.1);
}

TEST(MasterFraming, SourceBottomOnTheCentreColumn) {
    const int32_t w = 3;
    const int32_t h = 4;
    auto column = [&](std::vector<float> values) {
        imaging::Plane plane(static_cast<size_t>(w) * h, 0);
        for (int32_t y = 0; y < h; ++y)
            plane[static_cast<size_t>(y) * w + 1] = values[static_cast<size_t>(y)];
        return plane;
    };
    EXPECT_EQ(MasterFraming::SourceBottom(column({1, 1, 1, 1}), w, h), std::nullopt);
    EXPECT_EQ(MasterFraming::SourceBottom(column({1, 1, 0, 0}), w, h), 2.0);
    EXPECT_EQ(MasterFraming::SourceBottom(column({0, 0, 0, 0}), w, h), 0.0);
}

TEST(MasterFraming, HairTopAndClippedHead) {
    const int32_t w = 40;
    const int32_t h = 30;
    imaging::Plane alpha(static_cast<size_t>(w) * h, 0);
    imaging::Plane coverage(alpha.size(), 1);
    // Solid from row 10 in columns 10..29; a few stray hairs on row 5.
    for (int32_t y = 10; y < h; ++y) {
        for (int32_t x = 10; x < 30; ++x)
            alpha[static_cast<size_t>(y) * w + x] = 1;
    }
    alpha[5 * w + 20] = alpha[5 * w + 21] = 1;
    EXPECT_EQ(compose::HeadTop::FirstSolidRow(alpha, w, h, 20, 10, 0, 25), 10);
    EXPECT_TRUE(std::isnan(compose::HeadTop::FirstSolidRow(alpha, w, h, 20, 10, 0, 10)));
    // A search that starts inside the solid part (a hat above the limit) ends there.
    EXPECT_EQ(compose::HeadTop::FirstSolidRow(alpha, w, h, 20, 10, 12.5, 25), 13);
    // The source starts at row 10: the person touches its top edge in all band columns.
    EXPECT_FALSE(MasterFraming::HeadClippedTop(alpha, coverage, w, h, 20, 10));
    for (size_t i = 0; i < static_cast<size_t>(10 * w); ++i)
        coverage[i] = 0;
    EXPECT_TRUE(MasterFraming::HeadClippedTop(alpha, coverage, w, h, 20, 10));
    // Only four of the band's forty columns touch: not more than an eighth (five).
    for (int32_t y = 10; y < h; ++y) {
        for (int32_t x = 14; x < 30; ++x)
            alpha[static_cast<size_t>(y) * w + x] = 0;
    }
    EXPECT_FALSE(MasterFraming::HeadClippedTop(alpha, coverage, w, h, 20, 20));
    alpha[10 * w + 20] = alpha[10 * w + 21] = 1;  // six columns
    EXPECT_TRUE(MasterFraming::HeadClippedTop(alpha, coverage, w, h, 20, 20));
}

// A head from row 40 (skull crown) to row 140 (chin), face edges at columns 60 and
// 140, with a margin of a tenth of the head: the share the source leaves out when
// it ends at a given row or column.
TEST(MasterFraming, HeadOutsideTheSource) {
    const int32_t w = 200;
    const int32_t h = 200;
    struct Case {
        const char* name;
        int32_t firstRow;    // the source covers rows from here
        int32_t lastColumn;  // and columns up to here (exclusive)
        double min;
        double max;
    };
    const Case cases[] = {
        {"whole head with room around it", 0, 200, 0, 0},
        {"source ends inside the margin's top sliver", 31, 200, 0, 0.01},
        {"source ends at the skull crown", 40, 200, 0.02, 0.08},
        {"source ends at the eyes", 80, 200, 0.3, 0.5},
        {"source ends through the cheek", 0, 120, 0.2, 0.35},
        {"source ends beside the ear, outside the margin", 0, 152, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        imaging::Plane coverage(static_cast<size_t>(w) * h, 0);
        for (int32_t y = c.firstRow; y < h; ++y) {
            for (int32_t x = 0; x < c.lastColumn; ++x)
                coverage[static_cast<size_t>(y) * w + x] = 1;
        }
        const double share = MasterFraming::HeadOutside(coverage, w, h, 60, 140, 40, 140, 0.1);
        EXPECT_GE(share, c.min);
        EXPECT_LE(share, c.max);
    }
}

TEST(MasterFraming, RegionOfAPrintSheet) {
    imaging::Plane coverage(10 * 10, 1);
    const imaging::Affine identity;
    MasterFraming::RestrictToRegion(coverage, 10, 10, identity, imaging::RectI{2, 3, 6, 7});
    // Pixel centres 2.5..5.5 and 3.5..6.5 lie inside.
    EXPECT_EQ(coverage[3 * 10 + 2], 1);
    EXPECT_EQ(coverage[6 * 10 + 5], 1);
    EXPECT_EQ(coverage[7 * 10 + 5], 0);
    EXPECT_EQ(coverage[3 * 10 + 6], 0);
    EXPECT_EQ(coverage[0], 0);
}

}  // namespace
}  // namespace velmaro::pipeline
