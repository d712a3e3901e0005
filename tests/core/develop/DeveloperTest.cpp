#include "core/develop/Developer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "core/imaging/Srgb.h"
#include "tests/support/SyntheticPortrait.h"

namespace velmaro::develop {
namespace {

TEST(DeveloperPredictFaceLstar, MovesTheFaceIntoTheTargetBand) {
    struct Case {
        double Before;
        double Expected;
    };
    // Dark faces are lifted to 66, bright ones lowered to 76, faces in band stay;
    // a very dark face is held back by the 1.5 EV limit.
    const Case cases[] = {
        {50.0, 66.0}, {59.99, 66.0}, {60.0, 60.0}, {70.0, 70.0}, {76.0, 76.0}, {90.0, 76.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(Developer::PredictFaceLstar(c.Before), c.Expected, 1e-9) << "before " << c.Before;
    }
    const double veryDark = Developer::PredictFaceLstar(20.0);
    EXPECT_GT(veryDark, 20.0);
    EXPECT_LT(veryDark, 66.0);
}

TEST(DeveloperPredictFaceLstar, ClampedLiftsLandOnTheLstarCurve) {
    struct Case {
        double Before;
        double Expected;
    };
    // Both faces want more than +1.5 EV; the result is L* of 2^1.5 times the linear
    // value. 5 starts on the linear toe of the L* curve, 30 on its cube-root part.
    const Case cases[] = {
        {30.0, 49.05382386916237},
        {5.0, 13.019214439901887},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(Developer::PredictFaceLstar(c.Before), c.Expected, 1e-9) << "before " << c.Before;
    }
}

TEST(DeveloperPredictFaceLstar, LimitsTheExposureChange) {
    DevelopOptions options;
    options.MaxEv = 0.5;
    // Half an EV brighter, not all the way to the target.
    const double before = 40.0;
    const double after = Developer::PredictFaceLstar(before, options);
    EXPECT_GT(after, before);
    EXPECT_LT(after, 66.0);
    const double noLimit = Developer::PredictFaceLstar(before);
    EXPECT_GT(noLimit, after);
}

TEST(DeveloperPredictFaceLstar, LeavesNanAndManualExposureAlone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(Developer::PredictFaceLstar(nan)));
    DevelopOptions manual;
    manual.AutoExposure = false;
    EXPECT_EQ(Developer::PredictFaceLstar(30.0, manual), 30.0);
}

TEST(DeveloperPredictFaceLstar, LiftTargetNeverBelowTheMinimum) {
    DevelopOptions options;
    options.FaceLstarLift = 55;  // below FaceLstarMin: the minimum wins
    EXPECT_NEAR(Developer::PredictFaceLstar(58.0, options), 60.0, 1e-9);
}

}  // namespace
}  // namespace velmaro::develop

namespace velmaro::develop {
namespace {

using imaging::Srgb;
using testing::Rgb3;
using testing::SyntheticPortrait;

// The encoded grey whose linear luminance has this L*.
float GreyOfLstar(double lstar) {
    return Srgb::ToSrgb(static_cast<float>(Srgb::LinFromLstar(lstar)));
}

// An encoded colour from linear values.
Rgb3 Encoded(float r, float g, float b) {
    return {Srgb::ToSrgb(r), Srgb::ToSrgb(g), Srgb::ToSrgb(b)};
}

double LstarOf(const Rgb3& encoded) {
    return Srgb::Lstar(
        Developer::Luma({Srgb::ToLinear(encoded[0]), Srgb::ToLinear(encoded[1]), Srgb::ToLinear(encoded[2])}));
}

SyntheticPortrait Portrait(const Rgb3& skin, const Rgb3& backdrop) {
    testing::PortraitColours colours;
    colours.Skin = skin;
    colours.Backdrop = backdrop;
    return SyntheticPortrait::Make(600, 800, 300, 420, 100, 130, colours);
}

TEST(DeveloperEstimate, ExposureBringsTheFaceIntoItsBandAndApplyReachesIt) {
    struct Case {
        double Before;
        double Target;
        const char* Mode;
    };
    // Dark faces are lifted to 66, bright ones lowered to 76, faces in band are left.
    for (const Case& c : {Case{55, 66, "face-lstar"}, Case{70, 70, "none"}, Case{80, 76, "face-lstar"}}) {
        const float grey = GreyOfLstar(c.Before);
        SyntheticPortrait p = Portrait({grey, grey, grey}, {0.85f, 0.85f, 0.85f});
        const DevelopParams params = Developer::Estimate(p.Image, p.Mesh);
        EXPECT_EQ(static_cast<const std::string&>(params.ExposureMode), c.Mode) << c.Before;
        EXPECT_EQ(static_cast<const std::string&>(params.WbMode), "backdrop") << c.Before;
        EXPECT_FLOAT_EQ(params.GainR, 1.0f);
        EXPECT_FLOAT_EQ(params.GainB, 1.0f);
        ASSERT_TRUE(params.FaceLstarBefore && params.FaceLstarAfter);
        EXPECT_NEAR(*params.FaceLstarBefore, c.Before, 0.05);
        EXPECT_NEAR(*params.FaceLstarAfter, c.Target, 0.05);
        EXPECT_NEAR(params.ExposureEv, std::log2(Srgb::LinFromLstar(c.Target) / Srgb::LinFromLstar(c.Before)), 0.01);
        ASSERT_TRUE(params.BackgroundRgb);
        EXPECT_NEAR((*params.BackgroundRgb)[1], 0.85, 0.0001);

        Developer::Apply(p.Image, params);
        EXPECT_NEAR(LstarOf(p.Mean(p.InnerSkin())), c.Target, 0.3) << c.Before;
    }
}

TEST(DeveloperEstimate, BrightSkinHighlightsHoldTheLiftBack) {
    // A dark face with one bright cheek: the lift may not push that skin past 1.15 linear.
    const float grey = GreyOfLstar(45);
    SyntheticPortrait p = Portrait({grey, grey, grey}, {0.85f, 0.85f, 0.85f});
    for (int32_t y = 400; y < 520; ++y) {
        for (int32_t x = 220; x < 280; ++x)
            p.Image.R[p.At(x, y)] = 0.95f;
    }
    const DevelopParams params = Developer::Estimate(p.Image, p.Mesh);
    const double unlimited = std::log2(Srgb::LinFromLstar(66) / Srgb::LinFromLstar(*params.FaceLstarBefore));
    EXPECT_NEAR(params.ExposureEv, std::log2(1.15 / Srgb::ToLinear(0.95f)), 1e-6);
    EXPECT_LT(params.ExposureEv, unlimited);
}

TEST(DeveloperEstimate, WhiteBalanceNeutralisesTheBackdropWithinItsLimits) {
    struct Case {
        const char* Name;
        Rgb3 Skin;      // linear
        Rgb3 Backdrop;  // linear
        const char* Mode;
        bool Neutral;  // the developed backdrop is grey
    };
    const Case cases[] = {
        // A warm backdrop (chroma 0.18) is balanced to grey.
        {"warm", {0.5f, 0.35f, 0.25f}, {0.55f, 0.5f, 0.45f}, "backdrop", true},
        // A cool one too; the skin stays warm enough.
        {"cool", {0.5f, 0.35f, 0.25f}, {0.45f, 0.5f, 0.55f}, "backdrop", true},
        // Balancing to grey would make this pale skin blue: the gains go halfway back.
        {"skin", {0.36f, 0.35f, 0.33f}, {0.55f, 0.5f, 0.45f}, "backdrop+skin-limited", false},
        // Too colourful to be a backdrop: grey-world over the whole frame, beyond its limit.
        {"colourful", {0.5f, 0.35f, 0.25f}, {0.6f, 0.3f, 0.2f}, "camera (grey-world sınırda)", false},
        // Too dark to be a backdrop: grey-world within its limit.
        {"dark", {0.42f, 0.38f, 0.36f}, {0.03f, 0.03f, 0.03f}, "grey-world", false},
    };
    for (const Case& c : cases) {
        SyntheticPortrait p =
            Portrait(Encoded(c.Skin[0], c.Skin[1], c.Skin[2]), Encoded(c.Backdrop[0], c.Backdrop[1], c.Backdrop[2]));
        const DevelopParams params = Developer::Estimate(p.Image, p.Mesh);
        EXPECT_EQ(static_cast<const std::string&>(params.WbMode), c.Mode) << c.Name;
        EXPECT_EQ(params.GainG, 1.0f);
        EXPECT_LE(std::fabs(params.GainR - 1.0f), 0.35f + 1e-6f) << c.Name;
        EXPECT_LE(std::fabs(params.GainB - 1.0f), 0.35f + 1e-6f) << c.Name;
        Developer::Apply(p.Image, params);
        const size_t corner = p.At(20, 20);
        const float r = p.Image.R[corner];
        const float g = p.Image.G[corner];
        const float b = p.Image.B[corner];
        if (c.Neutral) {
            EXPECT_NEAR(r, g, 0.004) << c.Name;
            EXPECT_NEAR(b, g, 0.004) << c.Name;
        }
    }
}

TEST(DeveloperEstimate, SkinGuardHalvesTheGainsTowardOne) {
    const Rgb3 backdrop = Encoded(0.55f, 0.5f, 0.45f);
    SyntheticPortrait free = Portrait(Encoded(0.5f, 0.35f, 0.25f), backdrop);
    SyntheticPortrait guarded = Portrait(Encoded(0.36f, 0.35f, 0.33f), backdrop);
    const DevelopParams full = Developer::Estimate(free.Image, free.Mesh);
    const DevelopParams half = Developer::Estimate(guarded.Image, guarded.Mesh);
    EXPECT_NEAR(half.GainR, (full.GainR + 1.0f) / 2.0f, 1e-5);
    EXPECT_NEAR(half.GainB, (full.GainB + 1.0f) / 2.0f, 1e-5);
}

TEST(DeveloperEstimate, UncoveredPixelsAndMissingFacesAreHandled) {
    // A red band outside the source photo would make the backdrop too colourful.
    SyntheticPortrait p = Portrait(Encoded(0.5f, 0.35f, 0.25f), Encoded(0.55f, 0.5f, 0.45f));
    imaging::Plane coverage(p.Image.R.size(), 1.0f);
    for (int32_t y = 0; y < 150; ++y) {
        for (int32_t x = 0; x < 600; ++x) {
            p.Image.R[p.At(x, y)] = 1.0f;
            p.Image.G[p.At(x, y)] = 0.0f;
            coverage[p.At(x, y)] = 0.5f;
        }
    }
    EXPECT_EQ(static_cast<const std::string&>(Developer::Estimate(p.Image, p.Mesh, &coverage).WbMode), "backdrop");
    EXPECT_NE(static_cast<const std::string&>(Developer::Estimate(p.Image, p.Mesh).WbMode), "backdrop");

    // A mesh far outside the image: no skin, no backdrop beside the head; fixed skin, no exposure.
    imaging::Landmarks away = p.Mesh.Transform(imaging::Affine::Translate(5000, 5000));
    const DevelopParams none = Developer::Estimate(p.Image, away);
    EXPECT_EQ(static_cast<const std::string&>(none.ExposureMode), "none");
    EXPECT_EQ(none.ExposureEv, 0.0);

    // A black frame has no colour cast: finite gains, and Apply leaves it black.
    p.Fill(nullptr, {0.0f, 0.0f, 0.0f});
    const DevelopParams black = Developer::Estimate(p.Image, p.Mesh);
    EXPECT_EQ(black.GainR, 1.0f);
    EXPECT_EQ(black.GainB, 1.0f);
    Developer::Apply(p.Image, black);
    EXPECT_EQ(p.Image.G[p.At(300, 420)], 0.0f);
}

TEST(DeveloperEstimate, NegativeLimitsAreArgumentErrors) {
    const float grey = GreyOfLstar(50);
    SyntheticPortrait p = Portrait({grey, grey, grey}, {0.85f, 0.85f, 0.85f});
    for (int which = 0; which < 3; ++which) {
        DevelopOptions o;
        (which == 0 ? o.MaxEv : which == 1 ? o.MaxWbCorrection : o.MaxGreyWorldCorrection) = -0.1;
        if (which == 2) p.Fill(nullptr, {0.03f, 0.03f, 0.03f});  // dark: grey-world
        EXPECT_THROW(Developer::Estimate(p.Image, p.Mesh, nullptr, o), ArgumentError) << which;
    }
    DevelopOptions o;
    o.MaxEv = -1;
    EXPECT_THROW(Developer::PredictFaceLstar(40, o), ArgumentError);
}

TEST(DeveloperTone, ShoulderContrastAndClamp) {
    struct Case {
        float V, S, C, Wt, Expected;
    };
    const Case cases[] = {
        {0.5f, 0.8f, 0.0f, 1.0f, 0.5f},
        {1.3f, 0.8f, 0.0f, 1.0f, 1.0f},
        {-0.2f, 0.8f, 0.0f, 1.0f, 0.0f},
        {1.2f, 0.8f, 0.0f, 1.2f, 1.0f},
        {0.8f, 0.8f, 0.0f, 1.2f, 0.8f},
        {0.7f, 0.8f, 0.0f, 1.5f, 0.7f},
        // Half-way to the smoothstep: 0.25 + 0.5 (0.15625 - 0.25).
        {0.25f, 0.8f, 0.5f, 1.0f, 0.203125f},
        // Above the shoulder: x = 0.5, xw = 2: 0.2 * 0.5 * 1.125 / 1.5 + 0.8.
        {0.9f, 0.8f, 0.0f, 1.2f, 0.875f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Developer::Tone(c.V, c.S, c.C, c.Wt), c.Expected, 1e-6) << c.V << " " << c.Wt;
    }
    // Monotone and continuous across the shoulder.
    float last = 0;
    for (float v = 0.0f; v <= 1.25f; v += 0.001f) {
        const float t = Developer::Tone(v, 0.8f, 0.0f, 1.25f);
        EXPECT_GE(t, last - 1e-6f);
        last = t;
    }
}

TEST(DeveloperSmallFunctions, MedianLumaChroma) {
    std::vector<float> four{4, 1, 3, 2};
    EXPECT_EQ(Developer::Median(four), 3.0f);
    std::vector<float> empty;
    EXPECT_THROW(Developer::Median(empty), ArgumentError);
    EXPECT_NEAR(Developer::Luma({1, 0, 0}), 0.2126f, 1e-7);
    EXPECT_NEAR(Developer::Luma({1, 1, 1}), 1.0f, 1e-6);
    EXPECT_EQ(Developer::Chroma({0, 0, 0}), 0.0f);
    EXPECT_NEAR(Developer::Chroma({0.5f, 0.25f, 0.4f}), 0.5f, 1e-7);
}

TEST(DeveloperApply, IdentityParamsOnlyClampAndGainsScaleLinearLight) {
    imaging::Rgb image(4, 1);
    image.R = {0.0f, 0.25f, 0.5f, 0.75f};
    image.G = image.R;
    image.B = image.R;
    imaging::Rgb same = image;
    Developer::Apply(same, DevelopParams{});
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(same.R[i], image.R[i], 2e-5);

    DevelopParams params;
    params.GainR = 0.5f;
    params.ExposureEv = -1;
    Developer::Apply(image, params);
    EXPECT_NEAR(Srgb::ToLinear(image.R[2]), 0.25f * Srgb::ToLinear(0.5f), 1e-4);
    EXPECT_NEAR(Srgb::ToLinear(image.G[2]), 0.5f * Srgb::ToLinear(0.5f), 1e-4);
}

}  // namespace
}  // namespace velmaro::develop
