#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/Errors.h"
#include "core/imaging/Affine.h"
#include "core/imaging/RectI.h"
#include "core/imaging/Warp.h"

namespace velmaro::imaging {
namespace {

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
        Affine{5e-13, 0, 1, 0, 1, 2}.Inverse();
        FAIL() << "a singular transform inverted";
    } catch (const InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "singular affine");
    }
}

TEST(WarpTest, IdentityCopiesAndShiftOutOfViewHasNoCoverage) {
    const SourceImage src = Gradient(6, 5);
    const WarpResult same = Warp::Apply(src, Affine{}, 6, 5);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            EXPECT_EQ(same.Image.R[y * 6 + x], static_cast<float>(x * 4) * (1.0f / 255.0f));
            EXPECT_EQ(same.Coverage[y * 6 + x], 1.0f);
        }
    }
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
    for (const Case& c : {Case{1.99, 1}, Case{2.0, 2}, Case{3.7, 3}}) {
        const Affine transform{c.scale, 0, 0, 0, c.scale, 0};
        const WarpResult warped = Warp::Apply(src, transform, 8, 8);
        const SourceImage sampled = c.reduction > 1 ? src.BoxReduce(c.reduction) : src;
        const Affine used =
            c.reduction > 1 ? transform.Then(Affine{1.0 / c.reduction, 0, 0, 0, 1.0 / c.reduction, 0}) : transform;
        const auto [sx, sy] = used.Apply(3.5, 2.5);
        EXPECT_EQ(warped.Image.R[2 * 8 + 3], sampled.Sample(static_cast<float>(sx), static_cast<float>(sy))[0])
            << c.scale;
    }
}

TEST(RectITest, IntersectNeverNegativeAndScaleRoundsOutward) {
    const RectI a{0, 0, 10, 10};
    EXPECT_EQ(a.Intersect({5, 5, 20, 20}), (RectI{5, 5, 10, 10}));
    const RectI apart = a.Intersect({20, 30, 40, 50});
    EXPECT_EQ(apart, (RectI{20, 30, 20, 30}));
    EXPECT_EQ(apart.Width(), 0);
    EXPECT_EQ((RectI{1, 1, 3, 3}.Scale(1.5)), (RectI{1, 1, 5, 5}));
    EXPECT_EQ((RectI{1, 1, 3, 3}.Scale(std::nan(""))), (RectI{0, 0, 0, 0}));
    EXPECT_EQ((RectI{1, 1, 3, 3}.Scale(1e300)).Right, 2147483647);
}

}  // namespace
}  // namespace velmaro::imaging
