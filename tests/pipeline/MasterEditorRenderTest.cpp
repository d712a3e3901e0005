/*
 * Checks complete renders of the master editor on a synthetic portrait. Base builds a fresh input
 * for each call, and Processed runs the retoucher directly to get the pixels an unedited render
 * must match. The other tests pin that renders do not build on each other, which strengths and
 * notes result from edits and biometric limits, and how the light edit computes its pixels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/develop/Developer.h"
#include "core/edit/MasterEditor.h"
#include "core/imaging/Srgb.h"
#include "core/retouch/Retoucher.h"
#include "tests/support/SyntheticPortrait.h"

namespace velmaro::edit {
namespace {

using velmaro::testing::SyntheticPortrait;

// The head height changes only the geometry, not the drawn face, so limits that depend on it can
// be tested on the same pixels. With the default the chin lies at row 660, below the 400 rows of
// the image.
EditBase Base(double headPx = 600) {
    SyntheticPortrait p = SyntheticPortrait::Make(300, 400, 150, 180, 70, 90, {}, true);
    EditBase base;
    base.Master = p.Image;
    base.Alpha = imaging::Plane(p.Image.R.size(), 1.0f);
    for (size_t i = 0; i < 300 * 20; ++i)
        base.Alpha[i] = 0;  // backdrop along the top
    base.Landmarks = p.Mesh;
    base.Retouch = RetouchParams{};
    base.Geometry.Crown = std::vector<double>{150, 60};
    base.Geometry.Chin = std::vector<double>{150, 60 + headPx};
    base.Geometry.EyeMid = std::vector<double>{150, 160};
    base.Geometry.HeadPx = headPx;
    return base;
}

// The processing retouch on copies of the base, as the pipeline applies it.
imaging::MasterImage Processed(const EditBase& base, const RetouchParams& params) {
    // The look comes before the retouch, and both work in place, hence the copy. Swapping the two
    // would no longer mirror the order the render is compared with.
    imaging::Rgb colour = base.Master;
    retouch::Retoucher::ApplyLook(colour, base.Alpha, base.Landmarks, params);
    retouch::Retoucher::Apply(colour, base.Landmarks, params);
    return imaging::MasterImage(std::move(colour), base.Alpha);
}

// Compares exactly, without a tolerance: both sides are expected to run the same operations in the
// same order.
void ExpectSamePixels(const imaging::MasterImage& a, const imaging::MasterImage& b) {
    EXPECT_EQ(a.Rgb.R, b.Rgb.R);
    EXPECT_EQ(a.Rgb.G, b.Rgb.G);
    EXPECT_EQ(a.Rgb.B, b.Rgb.B);
    EXPECT_EQ(a.Alpha, b.Alpha);
}

TEST(MasterEditorRender, NoEditsReproduceTheProcessingRetouchAndLeaveTheBaseAlone) {
    const EditBase base = Base();
    const imaging::Rgb before = base.Master;
    const EditResult r = MasterEditor::Render(base, EditParams::None(), false);
    RetouchParams expected = RetouchParams{};
    // The render reports an empty list of spots rather than an unset one, and the comparison tells
    // the two apart.
    expected.Spots = std::vector<SpotHeal>{};
    EXPECT_EQ(r.Retouch, expected);
    EXPECT_TRUE(r.Notes.empty());
    EXPECT_EQ(r.Geometry, base.Geometry);
    ExpectSamePixels(r.Master, Processed(base, expected));
    EXPECT_EQ(base.Master.R, before.R);
}

TEST(MasterEditorRender, EditsRenderFromTheBaseNeverFromAnEarlierResult) {
    const EditBase base = Base();
    EditParams first;
    // This edit changes light and mask, which the second leaves alone, so any trace left in the
    // base would show against the fresh one.
    first.Light = LightEdit{0.5, 0, 0.7, 0.2, true, 1};
    first.Mask = std::vector<MaskStroke>{{false, 10, 4, std::vector<float>{100, 300, 200, 300}}};
    EditParams second;
    second.SkinSmooth = 0.5;
    second.Guides = GuideEdit{70.0, std::nullopt};
    (void)MasterEditor::Render(base, first, false);
    const EditResult after = MasterEditor::Render(base, second, false);
    const EditResult fresh = MasterEditor::Render(Base(), second, false);
    ExpectSamePixels(after.Master, fresh.Master);
    EXPECT_EQ(after.Geometry, fresh.Geometry);
    // The guide puts the crown at 70 and the chin stays at 660, so the head shrinks from 600 to
    // 590.
    EXPECT_EQ(after.Geometry.HeadPx, 590);
    // And a render is repeatable.
    const EditResult again = MasterEditor::Render(base, first, false);
    ExpectSamePixels(MasterEditor::Render(base, first, false).Master, again.Master);
}

TEST(MasterEditorRender, StrengthsFollowTheLightEditAndTheBiometricLimits) {
    struct Case {
        std::string Name;
        EditParams Edits;
        bool Biometric;
        double Eye, Contrast, SkinSmooth;
        std::vector<std::string> Notes;
    };
    const RetouchParams d{};
    // One text serves both the smoothing and the sharpening limit, and it is compared word for
    // word.
    const std::string clampNote = "biyometrik sınır: cilt yumuşatma/netleştirme kısıtlandı";
    auto light = [](bool look, double sharpen) {
        EditParams e;
        e.Light = LightEdit{0, 0, 0, 0, look, sharpen};
        return e;
    };
    auto smooth = [](double v) {
        EditParams e;
        e.SkinSmooth = v;
        return e;
    };
    // Sharpening multiplies the default eye strength after being held to 0..3, so 5 counts as 3
    // and -1 as 0. In the biometric rows a smoothing of 0.6 comes out as 0.3 and the eye strength
    // as 2.5, each with the note. The defaults come from RetouchParams, so changing them there
    // mostly carries over.
    const std::vector<Case> cases = {
        {"look off", light(false, 1), false, d.EyeSharpen, 0, d.SkinSmooth, {}},
        {"sharpen 5 is 3", light(true, 5), false, d.EyeSharpen * 3, d.Contrast, d.SkinSmooth, {}},
        {"sharpen -1 is 0", light(true, -1), false, 0, d.Contrast, d.SkinSmooth, {}},
        {"smooth 0.6", smooth(0.6), false, d.EyeSharpen, d.Contrast, 0.6, {}},
        {"smooth 0.6 biometric", smooth(0.6), true, d.EyeSharpen, d.Contrast, 0.3, {clampNote}},
        {"sharpen 3 biometric", light(true, 3), true, 2.5, d.Contrast, d.SkinSmooth, {clampNote}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const EditResult r = MasterEditor::Render(Base(), c.Edits, c.Biometric);
        // The expected eye strength can be a product, so rounding in the last bits is allowed
        // here; the other values must match exactly.
        EXPECT_DOUBLE_EQ(r.Retouch.EyeSharpen, c.Eye);
        EXPECT_EQ(r.Retouch.Contrast, c.Contrast);
        // Clarity has no column of its own: switching the look off zeroes it together with
        // contrast.
        EXPECT_EQ(r.Retouch.Clarity, c.Contrast == 0 ? 0 : d.Clarity);
        EXPECT_EQ(r.Retouch.SkinSmooth, c.SkinSmooth);
        EXPECT_EQ(r.Notes, c.Notes);
    }
}

TEST(MasterEditorRender, BiometricSpotRadiusFollowsTheHeadHeight) {
    EditParams e;
    // One radius above and one below the limit of the large head: at 600 px, 20 is cut to 15 and 4
    // stays. At 40 px both come out as 2.
    e.Spots = std::vector<SpotHeal>{{140, 200, 20}, {160, 220, 4}};
    const EditResult big = MasterEditor::Render(Base(600), e, true);
    EXPECT_EQ(*big.Retouch.Spots, (std::vector<SpotHeal>{{140, 200, 15}, {160, 220, 4}}));
    EXPECT_EQ(big.Notes, (std::vector<std::string>{"biyometrik sınır: leke yarıçapı ≤ 15 px"}));
    const EditResult small = MasterEditor::Render(Base(40), e, true);
    EXPECT_EQ(*small.Retouch.Spots, (std::vector<SpotHeal>{{140, 200, 2}, {160, 220, 2}}));
    // Without the biometric flag the same spot keeps its radius of 20.
    EXPECT_EQ(MasterEditor::Render(Base(600), e, false).Retouch.Spots->front().Radius, 20);
}

TEST(MasterEditorRender, LightWorksOnLinearLightThroughTheToneCurve) {
    imaging::Rgb image(2, 1);
    image.R = {0.5f, 0.9f};
    image.G = {0.5f, 0.2f};
    image.B = {0.5f, 0.0f};
    const imaging::Rgb before = image;
    const LightEdit light{1, 0, 1, 0.2, true, 1};  // warm, +1 EV
    MasterEditor::ApplyLight(image, light);
    // One stop of exposure doubles linear light: 2 to the power 1.
    const float k = 2;
    // Full warmth scales red by 1.15 and blue by 0.85 and leaves green alone, so red has the
    // largest gain, 2.3.
    const float gainR = 1.15f * k;
    // White is where a full input of 1 lands under that largest gain. All three channels share it,
    // so the curve is the same for each.
    const float white = imaging::Srgb::ToSrgb(gainR);
    // The order matters: decode to linear, apply the gain, encode again, and only then the tone
    // curve. A gain on the encoded values would give other results.
    auto expect = [&](float v, float gain) {
        return develop::Developer::Tone(imaging::Srgb::ToSrgb(imaging::Srgb::ToLinear(v) * gain), 0.8f, 0.2f, white);
    };
    EXPECT_FLOAT_EQ(image.R[0], expect(0.5f, gainR));
    EXPECT_FLOAT_EQ(image.G[1], expect(0.2f, k));
    EXPECT_FLOAT_EQ(image.B[0], expect(0.5f, 0.85f * k));
    EXPECT_GT(image.R[0], before.R[0]);
    // Clamped inputs: exposure 5 acts as 2.
    imaging::Rgb a = before;
    imaging::Rgb b = before;
    // Two stops are a factor of 4, whereas five unclamped would be 32, so equal pixels show that
    // the limit took effect.
    MasterEditor::ApplyLight(a, LightEdit{0, 0, 5, 0, true, 1});
    MasterEditor::ApplyLight(b, LightEdit{0, 0, 2, 0, true, 1});
    EXPECT_EQ(a.R, b.R);
}

}  // namespace
}  // namespace velmaro::edit
