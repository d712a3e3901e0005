/*
 * Checks the step that turns linear light into the finished picture: linearise a sample, scale it
 * by exposure and gain map, send it through a tone curve and encode it again. The curve table and
 * the tone operator are tested first, against values worked out by hand. The rendering tests then
 * recompute single samples from those pieces and allow a difference of one step. Others look at
 * the record of what was applied, at extreme exposures, at buffers that are too small and at a
 * generated DNG from decode to finish.
 */
#include "core/import/RawRender.h"

#include "base/Errors.h"
#include "core/import/DngTags.h"
#include "core/import/RawTestSupport.h"
#include "fixtures/DngWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmaro::testing {
namespace {

using imports::DngRenderTags;
using imports::RawPixels;
using imports::RawRender;
using imports::RawRenderInfo;

// The rendering of one grey sample at a given exposure factor, from the public pieces.
int ExpectedGrey(const RawRender::Lut& lut, uint16_t sample, float factor) {
    float v = RawRender::Curve(lut, RawRender::Lin16()[sample] * factor);
    // The sRGB encoding: a straight line for the darkest values, a power curve above.
    double encoded = v <= 0.0031308f ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    // Adding 0.5 before the cast rounds to the nearest step, since the cast cuts off the fraction.
    return static_cast<int>(encoded * 65535 + 0.5);
}

RawPixels Grey(int width, int height, uint16_t value) {
    return RawPixels{width, height, std::vector<uint16_t>(static_cast<size_t>(width) * height * 3, value)};
}

TEST(RawRenderTest, CurveLookupInterpolatesAndClamps) {
    RawRender::Lut lut = RawRender::CurveLut(RawRender::BaseCurve());
    // 4096 equal steps plus a closing entry, so that x = 1 has an entry of its own; entry k stands
    // for x = k / 4096.
    ASSERT_EQ(lut.size(), 4097u);
    EXPECT_EQ(lut[0], 0);
    EXPECT_EQ(lut[4096], 1);
    EXPECT_NEAR(lut[1024], 0.56f, 1e-6);  // the base curve's point (0.25, 0.56)
    // The second case lies a quarter of the way between two entries: 0.50006103515625 x 4096 =
    // 2048.25. Values beyond either end take the end entry, and NaN counts as 0.
    struct Case {
        float x, expected;
    } cases[] = {
        {0.5f, lut[2048]},
        {0.50006103515625f, lut[2048] + 0.25f * (lut[2049] - lut[2048])},
        {1.2f, lut[4096]},
        {1.0f, lut[4096]},
        {-0.1f, 0},
        {0, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), lut[4096]},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(RawRender::Curve(lut, c.x), c.expected) << c.x;
    }
    for (size_t i = 1; i < lut.size(); ++i) {
        ASSERT_GE(lut[i], lut[i - 1]) << i;  // monotone
    }
}

TEST(RawRenderTest, CurveLutIsTheMonotoneCubicBetweenThePoints) {
    // Values worked out by hand from the Fritsch-Carlson tangents. In the first curve
    // the second segment's tangents (5 and 1 times its secant) are cut back by
    // 3 / sqrt(26); in the second a flat middle segment forces zero tangents at its ends.
    const double cut = 3 / std::sqrt(26.0);
    // The second segment rises 0.1 over 0.5, a secant of 0.2. The tangent at the middle point is
    // the mean of 1.8 and 0.2, so 1.0 or 5 times that secant, before cut shrinks it to about 0.59.
    const double m1 = 0.2 * 5 * cut, m2 = 0.2 * cut;
    // The cubic between y0 and y1 at t from 0 to 1, for a segment of width h with slopes ma and mb
    // at its ends.
    auto hermite = [](double t, double y0, double y1, double h, double ma, double mb) {
        return (1 + 2 * t) * (1 - t) * (1 - t) * y0 + t * (1 - t) * (1 - t) * h * ma + t * t * (3 - 2 * t) * y1 +
               t * t * (t - 1) * h * mb;
    };
    struct Case {
        std::vector<float> points;
        // The table index; t follows from it. Index 1024 is x = 0.25, the middle of a first
        // segment that ends at 0.5, so t = 0.5, while 3072 is x = 0.75, the middle of the second.
        int k;
        double expected;
    } cases[] = {
        {{0, 0, 0.5f, 0.9f, 1, 1}, 1024, hermite(0.5, 0, 0.9, 0.5, 1.8, m1)},
        {{0, 0, 0.5f, 0.9f, 1, 1}, 512, hermite(0.25, 0, 0.9, 0.5, 1.8, m1)},
        {{0, 0, 0.5f, 0.9f, 1, 1}, 2048, 0.9},
        {{0, 0, 0.5f, 0.9f, 1, 1}, 3072, hermite(0.5, 0.9, 1, 0.5, m1, m2)},
        {{0, 0, 0.25f, 0.5f, 0.75f, 0.5f, 1, 1}, 512, 0.3125},
        {{0, 0, 0.25f, 0.5f, 0.75f, 0.5f, 1, 1}, 2048, 0.5},
        {{0, 0, 0.25f, 0.5f, 0.75f, 0.5f, 1, 1}, 3584, 0.6875},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(RawRender::CurveLut(c.points)[c.k], c.expected, 1e-6) << c.k;
    }
}

TEST(RawRenderTest, IdentityCurveAndLinearisationTable) {
    RawRender::Lut identity = RawRender::CurveLut({0, 0, 1, 1});
    for (int k : {0, 1, 1000, 2048, 4095, 4096}) {
        EXPECT_NEAR(identity[k], k / 4096.0, 1e-7) << k;
    }
    const std::vector<float>& lin = RawRender::Lin16();
    ASSERT_EQ(lin.size(), 65536u);
    EXPECT_EQ(lin[0], 0);
    EXPECT_EQ(lin[65535], 1);
    // One sample for each branch of the sRGB decoding: 32768 lies on the power curve, while 2000 /
    // 65535 = 0.03 is still on the straight part.
    EXPECT_FLOAT_EQ(lin[32768], static_cast<float>(std::pow((32768 / 65535.0 + 0.055) / 1.055, 2.4)));
    EXPECT_FLOAT_EQ(lin[2000], static_cast<float>(2000 / 65535.0 / 12.92));
}

TEST(RawRenderTest, ToneOperatorPreservesHue) {
    RawRender::Lut lut = RawRender::CurveLut(RawRender::BaseCurve());
    auto C = [&](float x) { return RawRender::Curve(lut, x); };
    // A grey, a colour whose two lower channels are equal, and all six orders of three different
    // channels, because the middle channel is treated differently from the outer two.
    struct Case {
        float r, g, b;
    } cases[] = {
        {0.3f, 0.3f, 0.3f}, {0.5f, 0.25f, 0.25f}, {0.6f, 0.4f, 0.2f}, {0.2f, 0.4f, 0.6f},
        {0.4f, 0.6f, 0.2f}, {0.4f, 0.2f, 0.6f},   {0.2f, 0.6f, 0.4f}, {0.6f, 0.2f, 0.4f},
    };
    for (const Case& c : cases) {
        float r = c.r, g = c.g, b = c.b;
        RawRender::ToneRgb(lut, r, g, b);
        float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
        // Highest and lowest go through the curve, and the middle keeps its relative place: in
        // 0.6, 0.4, 0.2 it ends up halfway between C(0.2) and C(0.6). Testing hi first also
        // handles grey, where hi - lo would be a division by zero.
        auto expect = [&](float in) {
            if (in == hi) return C(hi);
            if (in == lo) return C(lo);
            return (C(hi) - C(lo)) * (in - lo) / (hi - lo) + C(lo);
        };
        EXPECT_FLOAT_EQ(r, expect(c.r)) << c.r << " " << c.g << " " << c.b;
        EXPECT_FLOAT_EQ(g, expect(c.g)) << c.r << " " << c.g << " " << c.b;
        EXPECT_FLOAT_EQ(b, expect(c.b)) << c.r << " " << c.g << " " << c.b;
    }
}

TEST(RawRenderTest, RecordsWhatWasApplied) {
    imports::GainTableMap flat = *imports::GainTableMap::Parse(GainMapBytes({}));
    // The recorded exposure is the sum of the first two tags, 0.5 - 0.25 = 0.25, rounded to three
    // decimals and held within -24 to 24. The profile name appears only where the tags bring a
    // curve of their own.
    struct Case {
        const char* what;
        std::optional<DngRenderTags> tags;
        RawRenderInfo expected;
    } cases[] = {
        {"no tags", std::nullopt, {0, "velmaro-base", false}},
        {"profile",
         DngRenderTags{0.5, -0.25, std::vector<float>{0, 0, 0.5f, 0.6f, 1, 1}, flat},
         {0.25, "dng-profile", true}},
        {"a third", DngRenderTags{1.0 / 3, 0, std::nullopt, std::nullopt}, {0.333, "velmaro-base", false}},
        {"huge", DngRenderTags{2147483647.0, 0, std::nullopt, std::nullopt}, {24, "velmaro-base", false}},
        {"huge negative", DngRenderTags{-2147483648.0, -5, std::nullopt, std::nullopt}, {-24, "velmaro-base", false}},
    };
    for (const Case& c : cases) {
        RawPixels image = Grey(4, 3, 1000);
        EXPECT_EQ(RawRender::Apply(image, c.tags, 0), c.expected) << c.what;
    }
}

TEST(RawRenderTest, AbsurdExposureNeverReachesTheCurveAsNaN) {
    // Black times an infinite factor would be NaN; white must stay white, black black.
    struct Case {
        double exposure;
        uint16_t in, out;
    } cases[] = {
        {2147483647.0, 0, 0},
        {2147483647.0, 1, 65535},
        {2147483647.0, 65535, 65535},
        {-2147483648.0, 65535, 0},
    };
    for (const Case& c : cases) {
        RawPixels image = Grey(3, 2, c.in);
        RawRender::Apply(image, DngRenderTags{c.exposure, 0, std::nullopt, std::nullopt}, 0);
        for (uint16_t v : image.Samples) {
            ASSERT_EQ(v, c.out) << c.exposure << " on " << c.in;
        }
    }
}

TEST(RawRenderTest, RendersGreyThroughExposureAndCurve) {
    RawRender::Lut base = RawRender::CurveLut(RawRender::BaseCurve());
    RawRender::Lut profile = RawRender::CurveLut({0, 0, 0.5f, 0.6f, 1, 1});
    struct Case {
        std::optional<DngRenderTags> tags;
        // A reference to one of the two tables above, which therefore have to outlive the cases.
        const RawRender::Lut& lut;
        // Two to the power of the summed exposure: 0.5 - 0.25 gives 2^0.25, about 1.19, and -1
        // gives 0.5.
        float factor;
    } cases[] = {
        {std::nullopt, base, 1.0f},
        {DngRenderTags{0.5, -0.25, std::vector<float>{0, 0, 0.5f, 0.6f, 1, 1}, std::nullopt}, profile,
         static_cast<float>(std::pow(2.0, 0.25))},
        {DngRenderTags{-1, 0, std::nullopt, std::nullopt}, base, 0.5f},
    };
    for (const Case& c : cases) {
        for (uint16_t sample : {0, 300, 20000, 45000, 65535}) {
            RawPixels image = Grey(2, 2, sample);
            RawRender::Apply(image, c.tags, 0);
            int expected = std::min(ExpectedGrey(c.lut, sample, c.factor), 65535);
            // One step of slack covers the different rounding of the renderer and of ExpectedGrey.
            EXPECT_NEAR(image.Samples[0], expected, 1) << sample;
            EXPECT_EQ(image.Samples[0], image.Samples[1]);
            EXPECT_EQ(image.Samples[0], image.Samples[2]);
        }
    }
}

TEST(RawRenderTest, GainMapIsSampledInTheFilesOrientation) {
    // One row of two map points: the gain grows from 1 at h = 0 to 2 at h = 1.
    GainMapLayout layout;
    layout.PointsV = 1;
    layout.PointsH = 2;
    // Each of the two points has two table values, kept equal here so that only the position
    // across the map decides the gain.
    layout.Table = {1, 1, 2, 2};
    DngRenderTags tags{0, 0, std::nullopt, *imports::GainTableMap::Parse(GainMapBytes(layout))};
    RawRender::Lut base = RawRender::CurveLut(RawRender::BaseCurve());
    const uint16_t sample = 20000;
    struct Case {
        int orientation;
        int x, y;
        // Taken at pixel centres of the 100x50 picture: x = 0 gives 0.5 / 100 = 0.005, and for
        // orientation 6 y = 49 gives 49.5 / 50 = 0.99.
        double h;  // where the map is sampled across
    } cases[] = {
        {1, 0, 0, 0.005},  {1, 99, 0, 0.995}, {6, 0, 0, 0.01},  // (h, v) = (v, 1 - u) = (0.01, 0.995)
        {6, 0, 49, 0.99},  {3, 0, 0, 0.995},  {5, 0, 0, 0.99},  // h = 1 - v
        {8, 99, 0, 0.995},                                      // any other code: as stored
    };
    for (const Case& c : cases) {
        RawPixels image = Grey(100, 50, sample);
        RawRender::Apply(image, tags, c.orientation);
        size_t at = (static_cast<size_t>(c.y) * 100 + c.x) * 3;
        // With no exposure in the tags the gain is the whole factor, running from 1 to 2 as h goes
        // from 0 to 1.
        EXPECT_NEAR(image.Samples[at], ExpectedGrey(base, sample, static_cast<float>(1 + c.h)), 1)
            << "orientation " << c.orientation << " at " << c.x << "," << c.y;
    }
}

TEST(RawRenderTest, RefusesASampleBufferSmallerThanTheImage) {
    // A 10x10 picture needs 300 samples and this one has 10.
    RawPixels image{10, 10, std::vector<uint16_t>(10)};
    EXPECT_THROW(RawRender::Apply(image, std::nullopt, 0), ArgumentError);
    // A single point spans no segment, so there is no curve to build.
    EXPECT_THROW(RawRender::CurveLut({0, 0}), ArgumentError);
}

TEST(RawRenderTest, GeneratedDngRendersWithItsOwnTags) {
    TempDir dir;
    WriteBytes(dir / "cfa.dng", MakeDng(DngOptions{}));
    imports::RawDecodeResult decoded = RealBridge().Decode(dir / "cfa.dng");
    std::optional<DngRenderTags> tags = imports::DngTags::Read(dir / "cfa.dng");
    // Apply changes the decoded picture in place. The decode has already turned it upright, so
    // Flip goes along to let the gain map be looked up in the file's own orientation.
    RawRenderInfo info = RawRender::Apply(decoded.Image, tags, decoded.Info.Flip);
    EXPECT_EQ(info, (RawRenderInfo{0.25, "dng-profile", true}));
    EXPECT_EQ(decoded.Image.Width, 32);
}

}  // namespace
}  // namespace velmaro::testing
