/*
 * Checks the mask helpers on grids small enough to list their pixels by hand: filling polygons,
 * subtracting one plane from another in place, and finding the bounds of the pixels above a
 * threshold. A polygon covers a pixel when the pixel's centre, at (x + 0.5, y + 0.5), lies inside
 * or on its border. Most expected values follow from that rule.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/Errors.h"
#include "core/imaging/Mask.h"

namespace velmaro::imaging {
namespace {

// Collects pixels that are exactly 1 in row-major order, so an expected list must be built row by
// row as well.
std::vector<std::pair<int, int>> SetPixels(const Plane& plane, int32_t w) {
    std::vector<std::pair<int, int>> set;
    for (size_t i = 0; i < plane.size(); ++i) {
        if (plane[i] == 1.0f) {
            set.emplace_back(static_cast<int>(i % w), static_cast<int>(i / w));
        }
    }
    return set;
}

TEST(MaskTest, PolygonFillsPixelCentresInside) {
    const Plane square = Mask::Polygon(8, 8, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    std::vector<std::pair<int, int>> expected;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            expected.emplace_back(x, y);
        }
    }
    EXPECT_EQ(SetPixels(square, 8), expected);
    // Two points enclose no area, so nothing is filled.
    EXPECT_EQ(SetPixels(Mask::Polygon(8, 8, {{0, 0}, {4, 4}}), 8).size(), 0u);
    // Clipped at the borders, and a boundary through a centre counts as inside.
    EXPECT_EQ(SetPixels(Mask::Polygon(3, 3, {{-5, -5}, {1.5f, -5}, {1.5f, 9}, {-5, 9}}), 3).size(), 6u);
    // A triangle: row 0 (centre y 0.5) covers x centres up to 0.5.
    const Plane triangle = Mask::Polygon(4, 4, {{0, 0}, {4, 4}, {0, 4}});
    EXPECT_EQ(triangle[0], 1.0f);
    EXPECT_EQ(triangle[1], 0.0f);
    // Row 3 has its centre at y 3.5 and covers x up to 3.5, so this pixel lies right on the
    // slanted side and counts as inside.
    EXPECT_EQ(triangle[3 * 4 + 3], 1.0f);
}

TEST(MaskTest, PolygonPaintsIntoATarget) {
    Plane target(16, 0.25f);
    Mask::Polygon(4, 4, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, target);
    // The second square must leave the first in place. Pixel 3 lies in neither and keeps its 0.25.
    Mask::Polygon(4, 4, {{2, 2}, {4, 2}, {4, 4}, {2, 4}}, target);
    EXPECT_EQ(target[0], 1.0f);
    EXPECT_EQ(target[3], 0.25f);
    EXPECT_EQ(target[15], 1.0f);
    Plane small(3);
    EXPECT_THROW(Mask::Polygon(4, 4, {{0, 0}, {2, 0}, {2, 2}}, small), ArgumentError);
    // Only the absence of an exception is checked for NaN corners, not which pixels get painted.
    EXPECT_NO_THROW(Mask::Polygon(4, 4, {{NAN, 0}, {2, NAN}, {2, 2}}, target));
}

TEST(MaskTest, SubtractNeverLeavesNegativeZero) {
    Plane a = {0.3f, 0.8f, 0.0f, -0.0f};
    Mask::Subtract(a, {0.5f, 0.3f, 0.0f, 0.0f});
    EXPECT_EQ(a[0], 0.0f);
    // Negative zero compares equal to zero, so only the sign bit can tell them apart. Element 3
    // matters most, since -0.0 - 0.0 is -0.0 in floating point.
    EXPECT_FALSE(std::signbit(a[0]));
    EXPECT_FLOAT_EQ(a[1], 0.5f);
    EXPECT_FALSE(std::signbit(a[2]));
    EXPECT_FALSE(std::signbit(a[3]));
    EXPECT_THROW(Mask::Subtract(a, {1.0f}), ArgumentError);
}

TEST(MaskTest, BoundsAreInclusiveAndEmptyIsInverted) {
    // With no hit, the first column and row are the plane's size and the last ones are -1, so
    // first > last marks the empty result.
    EXPECT_EQ(Mask::Bounds(Plane(50, 0.0f), 10, 5, 0.5f), (RectI{10, 5, -1, -1}));
    Plane plane(50, 0.0f);
    plane[1 * 10 + 3] = 0.7f;
    plane[3 * 10 + 6] = 0.9f;
    plane[4 * 10 + 9] = 0.5f;  // not above the threshold
    // The last column and row are included: 6 and 3 are the position of the second hit, not one
    // past it.
    EXPECT_EQ(Mask::Bounds(plane, 10, 5, 0.5f), (RectI{3, 1, 6, 3}));
}

}  // namespace
}  // namespace velmaro::imaging
