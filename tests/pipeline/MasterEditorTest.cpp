#include <cmath>
#include <gtest/gtest.h>

#include "core/edit/MasterEditor.h"

namespace velmaro::edit {
namespace {

TEST(MasterEditor, StrokesRemoveAndAddWithinTheirReach) {
    const int32_t w = 20;
    const int32_t h = 20;
    imaging::Plane alpha(static_cast<size_t>(w) * h, 0.8f);
    const imaging::Plane before = alpha;
    // A remove stroke without feather clears exactly the pixels within the radius.
    MasterEditor::ApplyStroke(alpha, w, h, MaskStroke{false, 3, 0, std::vector<float>{5, 10, 15, 10}});
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const float px = x + 0.5f;
            const float py = y + 0.5f;
            const float dx = px < 5 ? 5 - px : px > 15 ? px - 15 : 0;
            const float d = std::sqrt(dx * dx + (py - 10) * (py - 10));
            EXPECT_EQ(alpha[static_cast<size_t>(y) * w + x], d <= 3 ? 0.0f : 0.8f) << x << "," << y;
        }
    }
    // An add stroke with feather raises alpha to 1 inside and softly beyond, never lowering.
    imaging::Plane low(before.size(), 0.2f);
    low[10 * w + 15] = 0.9f;
    imaging::Plane added = low;
    MasterEditor::ApplyStroke(added, w, h, MaskStroke{true, 2, 4, std::vector<float>{10, 10}});
    EXPECT_EQ(added[10 * w + 10], 1.0f);
    const float soft = added[10 * w + 13];  // 3.5 px from the point: inside the feather
    EXPECT_GT(soft, 0.2f);
    EXPECT_LT(soft, 1.0f);
    EXPECT_EQ(added[10 * w + 15], 0.9f);  // 5.5 px: the feather's weight is below what was there
    EXPECT_EQ(added[10 * w + 17], 0.2f);  // beyond the feather
    for (size_t i = 0; i < added.size(); ++i)
        EXPECT_GE(added[i], low[i]);
    // Fewer than two values, or a stroke outside the image, changes nothing.
    imaging::Plane same = before;
    MasterEditor::ApplyStroke(same, w, h, MaskStroke{false, 3, 0, std::vector<float>{5}});
    MasterEditor::ApplyStroke(same, w, h, MaskStroke{false, 3, 0, std::vector<float>{-50, -50, -40, -60}});
    MasterEditor::ApplyStroke(same, w, h, MaskStroke{false, 3, 0, std::nullopt});
    EXPECT_EQ(same, before);
}

GeometryInfo Geometry() {
    GeometryInfo g;
    g.Crown = std::vector<double>{500, 150};
    g.Chin = std::vector<double>{500, 550};
    g.EyeMid = std::vector<double>{500, 330};
    g.HeadPx = 400;
    g.CrownMode = "skull";
    return g;
}

TEST(MasterEditor, GuidesMoveCrownAndChinWithinReason) {
    struct Case {
        std::optional<double> Crown, Chin;
        std::vector<double> CrownAfter, ChinAfter;
        double Head;
        std::string Mode;
    };
    const std::vector<Case> cases = {
        {120.26, std::nullopt, {500, 120.3}, {500, 550}, 429.7, "elle (kılavuz)"},
        {std::nullopt, 600.05, {500, 150}, {500, 600}, 450, "skull"},        // 600.05 rounds to even
        {400, std::nullopt, {500, 325}, {500, 550}, 225, "elle (kılavuz)"},  // below the eyes: 5 px above them
        {std::nullopt, 300, {500, 150}, {500, 335}, 185, "skull"},
    };
    for (const Case& c : cases) {
        const GeometryInfo g = MasterEditor::ApplyGuides(Geometry(), GuideEdit{c.Crown, c.Chin});
        EXPECT_EQ(g.Crown, c.CrownAfter);
        EXPECT_EQ(g.Chin, c.ChinAfter);
        EXPECT_EQ(g.HeadPx, c.Head);
        EXPECT_EQ(g.CrownMode, c.Mode);
    }
    EXPECT_EQ(MasterEditor::ApplyGuides(Geometry(), std::nullopt), Geometry());
}

}  // namespace
}  // namespace velmaro::edit
