/*
 * Checks affine transforms, the image warp built on them and integer rectangles. The warp takes a
 * transform from output to source positions, so its expected pixels are worked out separately by
 * mapping an output pixel's centre and sampling the source there. From scale two on, the source is
 * first box-reduced by a whole factor and the transform shrunk to match. Warped pixels are
 * compared exactly, without tolerance, so even a change in the order of float operations can fail
 * these tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "base/Errors.h"
#include "core/imaging/Affine.h"
#include "core/imaging/RectI.h"
#include "core/imaging/Warp.h"
#include "core/import/Importer.h"
#include "support/TempDir.h"

namespace velmaro::imaging {
namespace {

// Red grows by 4 per column and green by 4 per row, so a sample from the wrong place shows up in
// its colour. Red and green stay within a byte up to 64 pixels a side (63 * 4 = 252) and wrap
// beyond that.
SourceImage Gradient(int32_t w, int32_t h) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 4);
            p[1] = static_cast<uint8_t>(y * 4);
            p[2] = static_cast<uint8_t>((x + y) % 256);
            p[3] = 255;
        }
    }
    return SourceImage(w, h, std::move(pixels));
}

TEST(AffineTest, ComposesInOrderAndInverts) {
    // Then applies the left transform first: (1, 0) is turned and scaled to about (1.732, 1), then
    // shifted to about (6.732, -2). The opposite order would scale the shift as well.
    const Affine t = Affine::RotateScale(30, 2).Then(Affine::Translate(5, -3));
    const auto [x, y] = t.Apply(1, 0);
    EXPECT_NEAR(x, 2 * std::cos(std::numbers::pi / 6) + 5, 1e-12);
    EXPECT_NEAR(y, 2 * std::sin(std::numbers::pi / 6) - 3, 1e-12);  // positive angle turns clockwise (y down)
    const Affine identity = t.Inverse().Then(t);
    const auto array = identity.ToArray();
    const double expected[6] = {1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(array[i], expected[i], 1e-12) << i;
    }
    EXPECT_NEAR(t.Scale(), 2.0, 1e-12);
    try {
        // The determinant is 5e-13, not zero, so Inverse must reject nearly singular transforms
        // too.
        Affine{5e-13, 0, 1, 0, 1, 2}.Inverse();
        FAIL() << "a singular transform inverted";
    } catch (const InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "singular affine");
    }
}

TEST(WarpTest, IdentityCopiesAndShiftOutOfViewHasNoCoverage) {
    const SourceImage src = Gradient(6, 5);
    // Output centres such as (0.5, 0.5) fall on source centres, so no neighbour is blended in and
    // the values match exactly.
    const WarpResult same = Warp::Apply(src, Affine{}, 6, 5);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            // Multiplies by 1/255 because dividing by 255 can round differently in the last bit,
            // and the comparison is exact.
            EXPECT_EQ(same.Image.R[y * 6 + x], static_cast<float>(x * 4) * (1.0f / 255.0f));
            EXPECT_EQ(same.Coverage[y * 6 + x], 1.0f);
        }
    }
    // Each sample lies at x = 100.5 or more in a source 6 wide. Coverage is therefore 0, but the
    // colour still comes from the last column: 5 * 4 = 20.
    const WarpResult away = Warp::Apply(src, Affine::Translate(100, 0), 3, 2);
    for (size_t i = 0; i < away.Coverage.size(); ++i) {
        EXPECT_EQ(away.Coverage[i], 0.0f);
        EXPECT_EQ(away.Image.R[i], 20.0f * (1.0f / 255.0f));  // clamped right edge
    }
}

TEST(WarpTest, ReducesFirstFromScaleTwo) {
    const SourceImage src = Gradient(64, 64);
    struct Case {
        double scale;
        int32_t reduction;
    };
    // The factor is the scale rounded down: 1.99 gives 1 and samples the source directly, 3.7
    // gives 3 and leaves a scale of about 1.23.
    for (const Case& c : {Case{1.99, 1}, Case{2.0, 2}, Case{3.7, 3}}) {
        const Affine transform{c.scale, 0, 0, 0, c.scale, 0};
        const WarpResult warped = Warp::Apply(src, transform, 8, 8);
        const SourceImage sampled = c.reduction > 1 ? src.BoxReduce(c.reduction) : src;
        // Reduced pixels are larger, so source positions must shrink by the same factor after the
        // transform.
        const Affine used =
            c.reduction > 1 ? transform.Then(Affine{1.0 / c.reduction, 0, 0, 0, 1.0 / c.reduction, 0}) : transform;
        // The centre of output pixel (3, 2), stored at index 2 * 8 + 3. At scale 3.7 it maps to
        // (12.95, 9.25), which is about (4.32, 3.08) in the reduced image.
        const auto [sx, sy] = used.Apply(3.5, 2.5);
        EXPECT_EQ(warped.Image.R[2 * 8 + 3], sampled.Sample(static_cast<float>(sx), static_cast<float>(sy))[0])
            << c.scale;
    }
}

// The warp as it reads the source without limits: the whole frame reduced first,
// then sampled through the reduced transform, whose scale is below two.
WarpResult WholeFrameWarp(const SourceImage& src, const Affine& outputToSource, int32_t width, int32_t height) {
    const auto n = static_cast<int32_t>(std::floor(outputToSource.Scale()));
    if (n < 2) return Warp::Apply(src, outputToSource, width, height);
    // Scale 3.3 gives n = 3 and leaves 1.1, so this inner call has nothing more to reduce.
    return Warp::Apply(src.BoxReduce(n), outputToSource.Then(Affine{1.0 / n, 0, 0, 0, 1.0 / n, 0}), width, height);
}

SourceImage Gradient16(int32_t w, int32_t h) {
    // Three channels per pixel here, not four as in Gradient. The product in blue is not linear
    // and wraps at 65536 in larger images, which gives sharp jumps where a misplaced sample stands
    // out.
    std::vector<uint16_t> pixels(static_cast<size_t>(w) * h * 3);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint16_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint16_t>(x * 37 + y);
            p[1] = static_cast<uint16_t>(y * 53 + x * 7);
            p[2] = static_cast<uint16_t>((x * y) % 65536);
        }
    }
    return SourceImage(w, h, std::move(pixels));
}

// A crop of side pixels centred on (cx, cy), turned by degrees, each crop pixel
// covering scale source pixels, as the face crops are made.
Affine Crop(int32_t side, double degrees, double scale, double cx, double cy) {
    // The crop's centre moves to the origin first, so it turns and scales about itself before
    // landing on (cx, cy). Without that step it would swing around its top left corner.
    return Affine::Translate(-side / 2.0, -side / 2.0)
        .Then(Affine::RotateScale(degrees, scale))
        .Then(Affine::Translate(cx, cy));
}

// The warp samples a row at a time; every pixel must be what sampling it alone
// gives, at either depth, turned, and partly outside the source.
TEST(WarpTest, EveryPixelIsTheSingleSampleAtItsPosition) {
    // At scale 1.3 nothing is reduced, so sampling src itself is a valid reference. The unturned
    // crop would span about 30 source pixels around (4, 30), so it crosses the left and bottom
    // edges.
    const Affine transform = Crop(23, 17.0, 1.3, 4.0, 30.0);
    for (const SourceImage& src : {Gradient(40, 36), Gradient16(40, 36)}) {
        const WarpResult warped = Warp::Apply(src, transform, 23, 23);
        for (int32_t y = 0; y < 23; ++y) {
            for (int32_t x = 0; x < 23; ++x) {
                // Stays in double for the coverage check; only the sampling call takes floats.
                const auto [sx, sy] = transform.Apply(x + 0.5, y + 0.5);
                const auto rgb = src.Sample(static_cast<float>(sx), static_cast<float>(sy));
                const size_t i = static_cast<size_t>(y) * 23 + x;
                ASSERT_EQ(warped.Image.R[i], rgb[0]) << src.BitsPerChannel() << " bits at " << x << "," << y;
                ASSERT_EQ(warped.Image.G[i], rgb[1]);
                ASSERT_EQ(warped.Image.B[i], rgb[2]);
                // Both borders count as covered, so a position of exactly 0 or 40 gives 1.
                ASSERT_EQ(warped.Coverage[i], sx >= 0 && sx <= 40 && sy >= 0 && sy <= 36 ? 1.0f : 0.0f);
            }
        }
    }
}

// A crop reduces only the part of the frame it reaches and must read exactly what
// reducing the whole frame gives, wherever the crop lies and however it turns.
TEST(WarpTest, ReducingOnlyTheCropsRegionGivesTheWholeFramesResult) {
    const std::filesystem::path photo = velmaro::testing::SharedPhotos() / "pixabay-1741925.jpg";
    if (!std::filesystem::exists(photo)) GTEST_SKIP() << "no real photos at " << photo;
    const SourceImage real = imports::Importer::Load(photo).Image;  // 1920 x 1275
    const SourceImage deep = Gradient16(700, 500);
    struct Case {
        const char* name;
        // A reference, so the table does not copy whole frames; the sources must outlive it.
        const SourceImage& source;
        Affine transform;
        int32_t side;
    };
    // Every crop is meant to be reduced, from factor 2 up to 40. The case flush with the frame
    // spans x from 0 to 1280 and y from -2.5 to 1277.5; halving the odd height of 1275 also leaves
    // an incomplete last block.
    const Case cases[] = {
        {"face crop, slightly turned", real, Crop(192, 7, 3.3, 700, 400), 192},
        {"quarter turn", real, Crop(160, 90, 4.2, 1200, 600), 160},
        {"turned, partly beyond the top left", real, Crop(192, -135, 2.6, 50, 30), 192},
        {"partly beyond the bottom right", real, Crop(128, 20, 5.5, 1900, 1260), 128},
        {"wholly outside", real, Crop(64, 0, 3, 5000, -3000), 64},
        {"strong reduction beyond every side", real, Crop(96, 10, 40.9, 960, 640), 96},
        {"sheared", real, Affine{5, 1.5, 100, -0.7, 3, 200}, 150},
        {"reduction of two, flush with the frame", real, Crop(640, 0, 2, 640, 637.5), 640},
        {"16-bit source, turned", deep, Crop(100, 33, 2.9, 350, 250), 100},
        {"16-bit source, beyond the left", deep, Crop(100, -60, 6.1, 10, 480), 100},
    };
    for (const Case& c : cases) {
        // Equality needs the region's reduction blocks to line up with those of the whole frame:
        // starting a region off a multiple of the factor would average different pixels.
        const WarpResult limited = Warp::Apply(c.source, c.transform, c.side, c.side);
        const WarpResult whole = WholeFrameWarp(c.source, c.transform, c.side, c.side);
        EXPECT_TRUE(limited.Image.R == whole.Image.R) << c.name;
        EXPECT_TRUE(limited.Image.G == whole.Image.G) << c.name;
        EXPECT_TRUE(limited.Image.B == whole.Image.B) << c.name;
        EXPECT_TRUE(limited.Coverage == whole.Coverage) << c.name;
    }
}

TEST(RectITest, IntersectNeverNegativeAndScaleRoundsOutward) {
    const RectI a{0, 0, 10, 10};
    EXPECT_EQ(a.Intersect({5, 5, 20, 20}), (RectI{5, 5, 10, 10}));
    // The larger left edge is 20 and the smaller right edge 10; the right edge is raised to 20, so
    // the width is 0 and not -10.
    const RectI apart = a.Intersect({20, 30, 40, 50});
    EXPECT_EQ(apart, (RectI{20, 30, 20, 30}));
    EXPECT_EQ(apart.Width(), 0);
    // 1.5 rounds down to 1 and 4.5 up to 5, so the scaled area stays wholly inside the result.
    EXPECT_EQ((RectI{1, 1, 3, 3}.Scale(1.5)), (RectI{1, 1, 5, 5}));
    // NaN and huge factors have no int32 value to convert to: NaN gives zeros, and too large an
    // edge stops at the int32 maximum.
    EXPECT_EQ((RectI{1, 1, 3, 3}.Scale(std::nan(""))), (RectI{0, 0, 0, 0}));
    EXPECT_EQ((RectI{1, 1, 3, 3}.Scale(1e300)).Right, 2147483647);
}

}  // namespace
}  // namespace velmaro::imaging
