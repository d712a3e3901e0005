/*
 * Pins down the conversion of float channels to bytes and the sRGB and L* curves. The table-based
 * conversions are compared with the closed formulas, worked out here in double. The span
 * overloads, which overwrite their input, must then agree with the single-value ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "core/imaging/Rgb.h"
#include "core/imaging/Srgb.h"

namespace velmaro::imaging {
namespace {

TEST(RgbTest, B8RoundsClampsAndMapsNaNToZero) {
    struct Case {
        float in;
        int out;
    };
    // 0.5 x 255 is 127.5 and rounds up to 128, while 0.998 x 255 is 254.49 and gives 254. The
    // values of 1e20 either way need the clamp before the integer cast, which is undefined out of
    // range, as it is for NaN.
    const Case cases[] = {{1.0f, 255},   {0.0f, 0},   {0.5f, 128},
                          {0.998f, 254}, {-0.1f, 0},  {1.7f, 255},
                          {1e20f, 255},  {-1e20f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Rgb::B8(c.in), c.out) << c.in;
    }
}

TEST(RgbTest, ToBitmapIsOpaqueAndChannelOrdered) {
    Rgb rgb(2, 1);
    rgb.R = {1.0f, 0.0f};
    rgb.G = {0.5f, 0.0f};
    rgb.B = {0.0f, 1.0f};
    const Bitmap bitmap = rgb.ToBitmap();
    EXPECT_EQ(bitmap.Pixels, (std::vector<uint8_t>{255, 128, 0, 255, 0, 0, 255, 255}));
}

TEST(SrgbTest, LinearAboveOneAndBelowZero) {
    EXPECT_EQ(Srgb::ToLinear(1.00005f), 1.0f);
    EXPECT_EQ(Srgb::ToLinear(1.0001f), 1.0f);
    // Values up to 1.0001 snap to 1, but beyond that the power curve goes on: 1.5 gives about
    // 2.54, not 1.
    EXPECT_EQ(Srgb::ToLinear(1.5f), static_cast<float>(std::pow((1.5 + 0.055) / 1.055, 2.4)));
    EXPECT_EQ(Srgb::ToLinear(0.0f), 0.0f);
    EXPECT_EQ(Srgb::ToLinear(-0.2f), 0.0f);
    EXPECT_TRUE(std::isnan(Srgb::ToLinear(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(Srgb::ToSrgb(1.0f), Srgb::EncodeExact(1.0f));
    EXPECT_EQ(Srgb::ToSrgb(0.0f), 0.0f);
    EXPECT_EQ(Srgb::ToSrgb(-1.0f), 0.0f);
}

TEST(SrgbTest, TablesFollowTheExactCurves) {
    for (float x = 0.001f; x < 1.0f; x += 0.0137f) {
        const double exactLinear = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        EXPECT_NEAR(Srgb::ToLinear(x), exactLinear, 2e-6) << x;
        // Feeding the exact linear value back must return x. The tolerance is ten times wider, as
        // encoding is steep near black, with a slope of 12.92.
        EXPECT_NEAR(Srgb::ToSrgb(static_cast<float>(exactLinear)), x, 2e-5) << x;
    }
    // At a table node the interpolation returns the node itself.
    EXPECT_EQ(Srgb::ToLinear(0.5f), static_cast<float>(std::pow((0.5 + 0.055) / 1.055, 2.4)));
    EXPECT_EQ(Srgb::EncodeExact(0.002f), 0.002f * 12.92f);
    // Unlike ToSrgb, EncodeExact does not clamp negatives: the straight segment continues to
    // -6.46.
    EXPECT_EQ(Srgb::EncodeExact(-0.5f), -0.5f * 12.92f);
}

// The development converts whole rows in place; its output must not depend on that.
TEST(SrgbTest, InPlaceConversionsGiveTheSingleValueBits) {
    // The fixed values sit on the edges of the branches: both curve thresholds, the last float
    // below 1, the range that snaps to 1, and beyond it.
    std::vector<float> values = {std::numeric_limits<float>::quiet_NaN(),
                                 -0.3f,
                                 0.0f,
                                 1e-7f,
                                 0.0031308f,
                                 0.04045f,
                                 0.99999994f,
                                 1.0f,
                                 1.00005f,
                                 1.3f};
    for (float x = 0.0003f; x < 1.0f; x += 0.00731f)
        values.push_back(x);
    std::vector<float> linear = values;
    std::vector<float> encoded = values;
    Srgb::ToLinear(std::span(linear));
    Srgb::ToSrgb(std::span(encoded));
    for (size_t i = 0; i < values.size(); ++i) {
        const float x = values[i];
        // NaN never equals itself, so EXPECT_EQ below would fail on it.
        if (std::isnan(x)) {
            EXPECT_TRUE(std::isnan(linear[i]) && std::isnan(encoded[i]));
            continue;
        }
        EXPECT_EQ(linear[i], Srgb::ToLinear(x)) << x;
        EXPECT_EQ(encoded[i], Srgb::ToSrgb(x)) << x;
    }
}

TEST(SrgbTest, LstarRoundTripsAndSwitchesAtTheKnee) {
    EXPECT_DOUBLE_EQ(Srgb::Lstar(1.0), 100.0);
    // Below the knee the curve is a straight line, so 0.008 gives 7.2264; going back, an L* of 5
    // gives about 0.0055.
    EXPECT_DOUBLE_EQ(Srgb::Lstar(0.008), 0.008 * 903.3);
    EXPECT_DOUBLE_EQ(Srgb::LinFromLstar(100.0), 1.0);
    EXPECT_DOUBLE_EQ(Srgb::LinFromLstar(5.0), 5.0 / 903.3);
    for (double l : {10.0, 50.0, 66.0, 90.0}) {
        EXPECT_NEAR(Srgb::Lstar(Srgb::LinFromLstar(l)), l, 1e-9);
    }
}

}  // namespace
}  // namespace velmaro::imaging
