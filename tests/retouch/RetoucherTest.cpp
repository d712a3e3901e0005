/*
 * Checks the retouching code on synthetic portraits and small hand-made images whose right result
 * can be worked out from the pixels put in. The parameter limits are tested first, without an
 * image. The image tests then copy the picture, run one retouching step on it in place and compare
 * it with the copy: exactly where nothing may change, within a tolerance where something should.
 * The random noise comes from fixed seeds, so a test sees the same picture on each run.
 */
#include "core/retouch/Retoucher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/support/SyntheticPortrait.h"

namespace velmaro::retouch {
namespace {

using imaging::Plane;
using imaging::Rgb;
using testing::SyntheticPortrait;

// Each case is judged twice: the reasons must match in text and order, and the same parameters
// must pass once they are clamped.
TEST(RetouchParams, BiometricLimitsAndReasons) {
    struct Case {
        RetouchParams Params;
        std::vector<std::string> Reasons;
    };
    // Starts from the default parameters, so a case names only the values it changes. The defaults
    // themselves are the first case and have to pass.
    auto with = [](auto change) {
        RetouchParams p;
        change(p);
        return p;
    };
    const Case cases[] = {
        {RetouchParams{}, {}},
        {RetouchParams::None(), {}},
        {with([](RetouchParams& p) {
             // Values exactly on the limits give no reason: the limits are inclusive, and 0.31 in
             // the next case is the first smoothing value to fail.
             p.SkinSmooth = 0.3;
             p.EyeSharpen = 2.5;
             p.SkinEven = 0.5;
         }),
         {}},
        {with([](RetouchParams& p) { p.SkinSmooth = 0.31; }), {"cilt yumuşatma 0.31 > 0.30"}},
        {with([](RetouchParams& p) {
             // Two sharpening values over the limit still give a single reason, since that text
             // names no feature and no number.
             p.EyeSharpen = 2.6;
             p.LipSharpen = 3.0;
         }),
         {"netleştirme sınırın üstünde"}},
        {with([](RetouchParams& p) { p.BrowSharpen = 2.51; }), {"netleştirme sınırın üstünde"}},
        {with([](RetouchParams& p) {
             // With everything over at once the order is fixed: smoothing, sharpening, shadow
             // filling. Numbers are printed with two decimals, so 1.234 reads 1.23.
             p.SkinSmooth = 1.234;
             p.LipSharpen = 9;
             p.SkinEven = 0.9;
         }),
         {"cilt yumuşatma 1.23 > 0.30", "netleştirme sınırın üstünde", "cilt gölge doldurma 0.90 > 0.50"}},
    };
    for (const Case& c : cases) {
        // The list starts with an old entry to show that the check replaces what it is given. If
        // it appended, even the passing cases would end up with "stale" in the list.
        std::vector<std::string> reasons{"stale"};
        EXPECT_EQ(c.Params.IsBiometricSafe(reasons), c.Reasons.empty());
        EXPECT_EQ(reasons, c.Reasons);
        std::vector<std::string> none;
        EXPECT_TRUE(c.Params.ClampForBiometric().IsBiometricSafe(none));
    }

    // Clamping lowers only what is over a biometric limit. Contrast 0.3 and the spot list pass
    // through unchanged, and the lip value, not set here, comes out as 1.0.
    RetouchParams strong;
    strong.SkinSmooth = 0.5;
    strong.EyeSharpen = 4;
    strong.SkinEven = 0.9;
    strong.Contrast = 0.3;
    strong.Spots = std::vector<SpotHeal>{{1, 2, 3}};
    const RetouchParams clamped = strong.ClampForBiometric();
    EXPECT_EQ(clamped.SkinSmooth, 0.3);
    EXPECT_EQ(clamped.EyeSharpen, 2.5);
    EXPECT_EQ(clamped.SkinEven, 0.5);
    EXPECT_EQ(clamped.Contrast, 0.3);
    EXPECT_EQ(clamped.LipSharpen, 1.0);
    EXPECT_EQ(clamped.Spots, strong.Spots);

    // A sharpness of 0 switches off eyes, lips and brows together and leaves the rest alone. With
    // 2 the default eye value becomes 3.2, which is over the biometric 2.5, so this call does not
    // clamp; a biometric caller has to clamp afterwards.
    const RetouchParams off = strong.WithSharpness(0);
    EXPECT_EQ(off.EyeSharpen, 0);
    EXPECT_EQ(off.LipSharpen, 0);
    EXPECT_EQ(off.BrowSharpen, 0);
    EXPECT_EQ(off.SkinSmooth, 0.5);
    EXPECT_EQ(off.Contrast, 0.3);
    EXPECT_EQ(off.Spots, strong.Spots);
    EXPECT_EQ(RetouchParams{}.WithSharpness(2).EyeSharpen, 3.2);
}

// A portrait with a little noise, so that smoothing and sharpening have something to do.
SyntheticPortrait NoisyPortrait(float rx = 100) {
    testing::PortraitColours colours;
    colours.Backdrop = {0.85f, 0.87f, 0.9f};
    SyntheticPortrait p = SyntheticPortrait::Make(600, 800, 300, 400, rx, rx * 1.3f, colours, true);
    // The generator is created anew in each call with the same seed, so two portraits of the same
    // size carry identical noise. The three channels draw from it one after the other and so get
    // different noise.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
    for (Plane* c : {&p.Image.R, &p.Image.G, &p.Image.B}) {
        // The clamp keeps the channel values within 0 to 1 after up to 0.01 is added or taken
        // away.
        for (float& v : *c)
            v = std::clamp(v + noise(random), 0.0f, 1.0f);
    }
    return p;
}

// The first column, walking right along row y from x, where the luma passes the level.
float Crossing(const Rgb& image, int32_t y, int32_t x, float level) {
    // Luma with the Rec. 709 weights, which add up to 1, so a grey pixel keeps its own value as
    // luma.
    auto luma = [&](int32_t at) {
        const size_t i = static_cast<size_t>(y) * static_cast<size_t>(image.Width) + static_cast<size_t>(at);
        return 0.2126f * image.R[i] + 0.7152f * image.G[i] + 0.0722f * image.B[i];
    };
    // Remembering the starting side lets the walk find a rise as well as a fall through the level.
    const bool below = luma(x) < level;
    for (int32_t at = x + 1; at < image.Width; ++at) {
        if ((luma(at) < level) != below) {
            const float a = luma(at - 1);
            const float b = luma(at);
            // Interpolates between the two columns to get a position finer than a pixel. With 0.8
            // at column 9, 0.2 at column 10 and level 0.4 this gives 9 + (-0.4 / -0.6), about
            // 9.67. The two lumas lie on different sides of the level, so the divisor is not zero.
            return static_cast<float>(at - 1) + (level - a) / (b - a);
        }
    }
    // No crossing up to the right edge. Callers must rule out -1 before they compare two results.
    return -1;
}

// Alpha 1 everywhere but the top 40 rows, which are backdrop.
Plane PersonBelowTopRows(const SyntheticPortrait& p) {
    Plane alpha(p.Image.R.size(), 1.0f);
    // Pixels are stored row by row, so the first 40 x 600 = 24000 values are exactly the top 40
    // rows.
    std::fill_n(alpha.begin(), static_cast<size_t>(40) * static_cast<size_t>(p.Width), 0.0f);
    return alpha;
}

TEST(Retoucher, NothingToDoLeavesTheImageBitIdentical) {
    SyntheticPortrait p = NoisyPortrait();
    // Compared below with exact equality, not a tolerance: even a conversion there and back that
    // rounds the last bit would fail.
    const Rgb before = p.Image;
    const Plane alpha(p.Image.R.size(), 1.0f);
    Retoucher::Apply(p.Image, p.Mesh, RetouchParams::None());
    Retoucher::ApplyLook(p.Image, alpha, p.Mesh, RetouchParams::None());
    EXPECT_EQ(p.Image.R, before.R);
    EXPECT_EQ(p.Image.G, before.G);
    EXPECT_EQ(p.Image.B, before.B);

    // A face whose iris distance is under 8 pixels is not touched, spots included.
    SyntheticPortrait small = NoisyPortrait(10);
    const Rgb smallBefore = small.Image;
    // Default parameters plus a spot, so there is work to do and only the size of the face can
    // hold it back. The alpha plane from above fits here too, since both portraits are 600 x 800.
    RetouchParams params;
    params.Spots = std::vector<SpotHeal>{{300, 420, 3}};
    Retoucher::Apply(small.Image, small.Mesh, params);
    Retoucher::ApplyLook(small.Image, alpha, small.Mesh, params);
    EXPECT_EQ(small.Image.R, smallBefore.R);
}

TEST(Retoucher, PaintedSpotsDisappearWhileEdgesKeepTheirPlace) {
    SyntheticPortrait p = NoisyPortrait();
    const Plane skin = p.InnerSkin();
    // Taken before the spots are painted; otherwise their dark pixels would pull down the very
    // mean the healed skin is compared with.
    const testing::Rgb3 skinColour = p.Mean(skin);
    struct Spot {
        int32_t X, Y, R;
    };
    const Spot spots[] = {{250, 450, 4}, {350, 470, 6}, {300, 320, 3}};
    RetouchParams params;
    params.Spots = std::vector<SpotHeal>{};
    for (const Spot& s : spots) {
        for (int32_t y = s.Y - s.R; y <= s.Y + s.R; ++y) {
            for (int32_t x = s.X - s.R; x <= s.X + s.R; ++x) {
                // Keeps to a filled disc, pixels at exactly the radius included.
                if ((x - s.X) * (x - s.X) + (y - s.Y) * (y - s.Y) > s.R * s.R) continue;
                p.Image.R[p.At(x, y)] = 0.35f;
                p.Image.G[p.At(x, y)] = 0.2f;
                p.Image.B[p.At(x, y)] = 0.15f;
            }
        }
        // The half moves the position to the middle of the pixel. The extra 1 on the radius is
        // needed because healing fades to weight 0 at the radius itself: a disc of radius 4 healed
        // with 4 would keep its outermost pixels.
        params.Spots->push_back(
            {static_cast<float>(s.X) + 0.5f, static_cast<float>(s.Y) + 0.5f, static_cast<float>(s.R) + 1.0f});
    }
    const int32_t eyeRow = static_cast<int32_t>(p.Mesh.Y[468]);
    const float eyeEdge = Crossing(p.Image, eyeRow, 170, 0.4f);  // skin into the image-left eye
    // The backdrop has a luma of about 0.87, so at level 0.75 the walk finds the drop into the
    // face.
    const float faceEdge = Crossing(p.Image, 400, 100, 0.75f);   // backdrop into the face
    // Without these checks a missing edge would give -1 before and after the retouching, and the
    // comparisons at the end would pass without measuring anything.
    ASSERT_GT(eyeEdge, 0);
    ASSERT_GT(faceEdge, 0);

    Retoucher::Apply(p.Image, p.Mesh, params);
    for (const Spot& s : spots) {
        const size_t i = p.At(s.X, s.Y);
        // The tolerance is wider than the noise of 0.01 but far smaller than the step from skin to
        // painted spot, so an untreated spot cannot pass.
        EXPECT_NEAR(p.Image.R[i], skinColour[0], 0.02) << s.X;
        EXPECT_NEAR(p.Image.G[i], skinColour[1], 0.02) << s.X;
        EXPECT_NEAR(p.Image.B[i], skinColour[2], 0.02) << s.X;
    }
    // Half a pixel can be told apart here because the crossing is interpolated between columns.
    EXPECT_NEAR(Crossing(p.Image, eyeRow, 170, 0.4f), eyeEdge, 0.5);
    EXPECT_NEAR(Crossing(p.Image, 400, 100, 0.75f), faceEdge, 0.5);
}

TEST(Retoucher, HealSpotRadiusAndRing) {
    Rgb image(20, 20);
    for (Plane* c : {&image.R, &image.G, &image.B})
        std::fill(c->begin(), c->end(), 0.5f);
    // Row 10, column 10 of a 20 pixel wide image. The position 10.7, 10.2 below has to land on
    // this pixel, so the fraction is dropped and not rounded up to 11.
    const size_t centre = 10 * 20 + 10;
    image.R[centre] = 0.0f;
    image.R[centre + 1] = 0.9f;  // an orthogonal neighbour, at distance 1 = the radius: weight 0
    // A radius of 0.4 heals with radius 1: the centre takes the ring of diagonal neighbours.
    Retoucher::HealSpot(image, {10.7f, 10.2f, 0.4f});
    // Exactly 0.5 also shows that the neighbour at 0.9 was left out of the ring, as it would have
    // raised the average.
    EXPECT_FLOAT_EQ(image.R[centre], 0.5f);
    EXPECT_FLOAT_EQ(image.R[centre + 1], 0.9f);

    // A spot whose ring lies wholly outside the image changes nothing.
    const Rgb before = image;
    Retoucher::HealSpot(image, {-50, -50, 5});
    Retoucher::HealSpot(image, {1e9f, 5, 3});
    // The centre lies inside the image here; it is the radius, not a number, that must lead to no
    // change.
    Retoucher::HealSpot(image, {5, 5, std::nanf("")});
    EXPECT_EQ(image.R, before.R);
}

TEST(Retoucher, SharpeningKeepsTheBorderAndLimitsOvershoot) {
    Rgb image(40, 30);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(0.2f, 0.8f);
    for (Plane* c : {&image.R, &image.G, &image.B}) {
        for (float& v : *c)
            v = value(random);
    }
    const Rgb before = image;
    // A full mask, so that only the border rule and the overshoot limit can hold the sharpening
    // back.
    const Plane mask(image.R.size(), 1.0f);
    Retoucher::SharpenLuma(image, mask, 2, 3.0);
    int32_t changed = 0;
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            const size_t i = static_cast<size_t>(y) * 40 + static_cast<size_t>(x);
            // The outermost pixels have no complete 3 x 3 neighbourhood and must stay bit for bit
            // as they were.
            const bool border = x == 0 || y == 0 || x == 39 || y == 29;
            if (border) {
                EXPECT_EQ(image.R[i], before.R[i]) << x << "," << y;
                continue;
            }
            changed += image.R[i] != before.R[i];
            // The luma change never passes the 3 x 3 range of the original by more than 0.01.
            float low = 1, high = 0;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    // The index is summed as a signed number and converted last, so a dy or dx of
                    // -1 does not wrap around. Border pixels were skipped above, so it stays
                    // inside the image.
                    const size_t j = static_cast<size_t>((y + dy) * 40 + x + dx);
                    const float l = 0.2126f * before.R[j] + 0.7152f * before.G[j] + 0.0722f * before.B[j];
                    low = std::min(low, l);
                    high = std::max(high, l);
                }
            }
            const float l = 0.2126f * image.R[i] + 0.7152f * image.G[i] + 0.0722f * image.B[i];
            // The extra 0.0001 over the allowed 0.01 absorbs float rounding in the luma sums.
            EXPECT_GE(l, low - 0.0101f);
            EXPECT_LE(l, high + 0.0101f);
        }
    }
    // The interior has 38 x 28 = 1064 pixels. Without this count a sharpener that did nothing
    // would meet every limit above.
    EXPECT_GT(changed, 900);
}

TEST(Retoucher, LookEvensShadowedSkinOnlyWhereThePersonIs) {
    SyntheticPortrait p = NoisyPortrait();
    // The image-left half of the face in shadow.
    const Plane skin = p.InnerSkin();
    for (int32_t y = 0; y < p.Height; ++y) {
        for (int32_t x = 0; x < 300; ++x) {
            const size_t i = p.At(x, y);
            // Darkens only full skin, so eyes, lips and backdrop keep their values. One factor for
            // the three channels lowers the brightness but not the hue.
            if (skin[i] < 1) continue;
            p.Image.R[i] *= 0.75f;
            p.Image.G[i] *= 0.75f;
            p.Image.B[i] *= 0.75f;
        }
    }
    const Plane alpha = PersonBelowTopRows(p);
    const Rgb before = p.Image;
    RetouchParams params = RetouchParams::None();
    params.SkinEven = 0.5;
    Retoucher::ApplyLook(p.Image, alpha, p.Mesh, params);
    // Two points in one row, each 60 columns from the face centre at 300: one in the shaded half,
    // one in the lit half. The first must become clearly brighter while the second may hardly
    // move.
    const size_t shadow = p.At(240, 470);
    const size_t lit = p.At(360, 470);
    EXPECT_GT(p.Image.G[shadow], before.G[shadow] + 0.02f);
    EXPECT_NEAR(p.Image.G[lit], before.G[lit], 0.002f);
    // Row 10 belongs to the 40 rows with alpha 0, where the values must be exactly the old ones.
    for (int32_t x = 0; x < p.Width; ++x)
        EXPECT_EQ(p.Image.G[p.At(x, 10)], before.G[p.At(x, 10)]);

    // Contrast darkens dark and brightens light person pixels, hue kept.
    SyntheticPortrait q = NoisyPortrait();
    const Rgb plain = q.Image;
    RetouchParams contrast = RetouchParams::None();
    contrast.Contrast = 0.3;
    Retoucher::ApplyLook(q.Image, Plane(q.Image.R.size(), 1.0f), q.Mesh, contrast);
    // Alpha is 1 everywhere in this call, so the light backdrop counts as person and serves as the
    // bright sample, with the dark body as the other. An unchanged ratio of red to blue stands for
    // the kept hue.
    const size_t body = q.At(300, 780);
    const size_t backdrop = q.At(20, 100);
    EXPECT_LT(q.Image.B[body], plain.B[body]);
    EXPECT_NEAR(q.Image.R[body] / q.Image.B[body], plain.R[body] / plain.B[body], 1e-4);
    EXPECT_GT(q.Image.G[backdrop], plain.G[backdrop]);
}

TEST(Retoucher, ClarityWorksOnThePersonAroundTheFaceOnly) {
    SyntheticPortrait p = NoisyPortrait();
    const Plane alpha = PersonBelowTopRows(p);
    const Rgb before = p.Image;
    RetouchParams params = RetouchParams::None();
    params.Clarity = 1;
    Retoucher::ApplyLook(p.Image, alpha, p.Mesh, params);
    // Counts changed pixels in a rectangle whose right and lower ends are not included. Only green
    // is looked at.
    auto changed = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        int32_t count = 0;
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x)
                count += p.Image.G[p.At(x, y)] != before.G[p.At(x, y)] ? 1 : 0;
        }
        return count;
    };
    const auto cx = static_cast<int32_t>(p.FaceCx), cy = static_cast<int32_t>(p.FaceCy);
    // A box with half the axes lies wholly inside the face ellipse: its corners give 0.25 + 0.25 =
    // 0.5, below the 1 of the outline.
    const auto rx = static_cast<int32_t>(p.FaceRx / 2), ry = static_cast<int32_t>(p.FaceRy / 2);
    EXPECT_EQ(changed(cx - rx, cy - ry, cx + rx, cy + ry), 0) << "inside the face";
    EXPECT_EQ(changed(0, 0, p.Width, 40), 0) << "outside the person";
    // The rectangle holds 100 x 200 = 20000 pixels, of which more than 18000 must differ; the rest
    // may come out with the same value by chance.
    EXPECT_GT(changed(20, 300, 120, 500), 100 * 200 * 9 / 10) << "beside the face";
}

}  // namespace
}  // namespace velmaro::retouch
