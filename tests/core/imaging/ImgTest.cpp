/*
 * Checks the filters of Img in two ways: on tiny planes whose answers can be worked out by hand,
 * and on larger ones against slow reference code. SlowMean is the base of the references: it
 * checks Box directly, and SlowGuidedBand and the second BlurFusion test build their expected
 * values from it. Planes are row-major, so pixel (x, y) sits at y * w + x. The worker count set
 * through Par is shared by the whole process, so tests that raise it to 5 put it back to 1 when
 * they finish.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

#include "base/Errors.h"
#include "core/imaging/Img.h"
#include "core/imaging/Par.h"

namespace velmaro::imaging {
namespace {

BoolMask SinglePixel(int32_t w, int32_t h, int32_t x, int32_t y) {
    // Width is widened to size_t before the multiplication, so the product is not computed in 32
    // bits.
    BoolMask mask(static_cast<size_t>(w) * h, 0);
    mask[static_cast<size_t>(y) * w + x] = 1;
    return mask;
}

int CountSet(const BoolMask& mask) {
    int count = 0;
    for (uint8_t v : mask) {
        count += v ? 1 : 0;
    }
    return count;
}

Plane Ramp(int32_t w, int32_t h) {
    Plane plane(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < plane.size(); ++i) {
        // The first term repeats every seven pixels and the second grows by 0.01 per row, so
        // neighbouring rows and columns differ. At width 70, index 75 is (5, 1) and gets 0.5 +
        // 0.01 = 0.51.
        plane[i] = static_cast<float>(i % 7) * 0.1f + static_cast<float>(i / static_cast<size_t>(w)) * 0.01f;
    }
    return plane;
}

// The clipped-window mean computed the slow way.
float SlowMean(const Plane& p, int32_t w, int32_t h, int32_t x, int32_t y, int32_t r) {
    // Summing in double keeps the rounding of the reference far below the tolerances it is
    // compared under, even for windows of thousands of pixels.
    double sum = 0;
    int count = 0;
    for (int32_t yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy) {
        for (int32_t xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx) {
            sum += p[static_cast<size_t>(yy) * w + xx];
            ++count;
        }
    }
    // The divisor is the number of pixels visited, not (2r + 1) squared, so pixels outside the
    // image do not darken the border. The window always holds the centre pixel when (x, y) is
    // inside the image, so count is at least 1.
    return static_cast<float>(sum / count);
}

TEST(ImgTest, BoxIsTheClippedWindowMean) {
    const Plane constant(12, 0.25f);
    // Radius 5 is wider than the 4 x 3 plane, so each window is clipped on all sides. A wrong
    // divisor would show as a value other than 0.25.
    for (float v : Img::Box(constant, 4, 3, 5)) {
        EXPECT_FLOAT_EQ(v, 0.25f);
    }
    const Plane nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_FLOAT_EQ(Img::Box(nine, 3, 3, 1)[0], (1 + 2 + 4 + 5) / 4.0f);
    // At radius 0 the window is the pixel itself, and the result must equal the input exactly, not
    // just closely.
    EXPECT_EQ(Img::Box(nine, 3, 3, 0), nine);
    for (int32_t threads : {1, 5}) {
        Par::SetThreads(threads);
        // Radius 80 covers the full width of 70 from any column, but not the full height of 90: at
        // row 0 it stops at row 80. That mixes a fully clipped direction with a partly clipped
        // one.
        for (int32_t r : {1, 3, 7, 80}) {
            const Plane ramp = Ramp(70, 90);
            const Plane box = Img::Box(ramp, 70, 90, r);
            // Every row: the rows are worked in bands, fewer and taller for a wide window.
            for (int32_t y = 0; y < 90; ++y) {
                // Both border columns, one column whose window is cut at radius 3 but not at 1,
                // and one in the middle.
                for (int32_t x : {0, 2, 35, 69}) {
                    EXPECT_NEAR(box[y * 70 + x], SlowMean(ramp, 70, 90, x, y, r), 1e-5) << x << "," << y << " r" << r;
                }
            }
        }
    }
    Par::SetThreads(1);
    // A 3 x 3 plane needs nine values, so five must be refused instead of read past the end.
    EXPECT_THROW(Img::Box(Plane(5), 3, 3, 1), ArgumentError);
}

TEST(ImgTest, DilateAndErodeUseTheClippedWindow) {
    struct Case {
        int32_t w, h, x, y, r, expected;
    };
    const Case cases[] = {
        {9, 9, 4, 4, 2, 25},          // a full 5 x 5 square
        {9, 9, 0, 0, 2, 9},           // clipped at the corner
        {40, 30, 20, 10, 500, 1200},  // a huge radius still reaches everything
        {600, 3, 599, 1, 1000, 1800},
        {1100, 1000, 550, 500, 1100, 1100000},  // window mean 1/1100000: below any fixed small threshold
    };
    // A lone set pixel spreads to the pixels whose window contains it, so the count equals the
    // area of the clipped square. At the corner with radius 2 that is columns 0..2 by rows 0..2,
    // which is 9.
    for (const Case& c : cases) {
        EXPECT_EQ(CountSet(Img::Dilate(SinglePixel(c.w, c.h, c.x, c.y), c.w, c.h, c.r)), c.expected) << c.r;
    }
    const BoolMask full(35, 1);
    // Pixels beyond the border must not count as unset, or the edge of a full mask would be eaten
    // away.
    EXPECT_EQ(Img::Erode(full, 7, 5, 2), full);
    BoolMask holed(35, 1);
    holed[17] = 0;  // (3, 2)
    // The hole clears its own 3 x 3 neighbourhood, columns 2..4 by rows 1..3. That lies wholly
    // inside the mask, so 35 - 9 = 26 pixels stay set.
    EXPECT_EQ(CountSet(Img::Erode(holed, 7, 5, 1)), 35 - 9);
    EXPECT_EQ(CountSet(Img::Erode(holed, 7, 5, 600)), 0);
    BoolMask bigHoled(1100 * 1000, 1);
    // The counterpart of the largest dilate case: one hole among 1100000 pixels leaves a window
    // mean less than 1e-6 below 1, and it must still clear the whole mask.
    bigHoled[500 * 1100 + 550] = 0;
    EXPECT_EQ(CountSet(Img::Erode(bigHoled, 1100, 1000, 1100)), 0);
}

TEST(ImgTest, TrimapThresholdsAreStrict) {
    const Plane alpha = {0.95f, 0.96f, 0.05f, 0.06f, 0.0f};
    // Radius 0 leaves only the thresholds at work. Foreground needs alpha above 0.95, so 0.95
    // itself stays in the 0.5 band, while 0.05 still counts as background and 0.06 does not.
    const Plane trimap = Img::Trimap(alpha, 5, 1, 0);
    EXPECT_EQ(trimap, (Plane{0.5f, 1.0f, 0.0f, 0.5f, 0.0f}));
    // With a radius, sure foreground shrinks and the band grows.
    const Plane step = {0, 0, 0, 1, 1, 1, 1};
    // Index 3 is opaque but has a clear neighbour, and index 2 is clear but has an opaque one, so
    // both become unknown. Pixels whose whole window agrees keep 0 or 1.
    EXPECT_EQ(Img::Trimap(step, 7, 1, 1), (Plane{0, 0, 0.5f, 0.5f, 1, 1, 1}));
}

TEST(ImgTest, ResizeMapIsCentreAligned) {
    const Plane src = {0, 1, 2, 3};
    const Plane up = Img::ResizeMap(src, 4, 1, 8, 1);
    // Target x reads source position (x + 0.5) * 4 / 8 - 0.5. For x = 1 that is 0.25; x = 0 gives
    // -0.25 and x = 7 gives 3.25, which are held at the end values 0 and 3.
    EXPECT_EQ(up, (Plane{0, 0.25f, 0.75f, 1.25f, 1.75f, 2.25f, 2.75f, 3}));
    EXPECT_EQ(Img::ResizeMap(src, 4, 1, 4, 1), src);
    EXPECT_THROW(Img::ResizeMap(Plane{}, 0, 1, 2, 2), ArgumentError);
}

// Each target pixel is the area-weighted mean of the source pixels its footprint covers.
TEST(ImgTest, DownsampleAveragesTheCoveredArea) {
    // A fixed seed gives the same pixels in each run, so a failure can be repeated.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    struct Case {
        int32_t sw, sh, dw, dh;
    };
    // Most of these ratios are not whole numbers, so footprint borders cut through source pixels:
    // 29 rows to 8 makes each target row 3.625 source rows tall.
    for (const Case& c : {Case{37, 29, 11, 8}, Case{37, 200, 20, 70}, Case{9, 130, 3, 64}}) {
        Plane src(static_cast<size_t>(c.sw) * c.sh);
        std::generate(src.begin(), src.end(), [&] { return unit(random); });
        const double sx = static_cast<double>(c.sw) / c.dw, sy = static_cast<double>(c.sh) / c.dh;
        for (int32_t threads : {1, 5}) {
            Par::SetThreads(threads);
            const Plane out = Img::Downsample(src, c.sw, c.sh, c.dw, c.dh);
            ASSERT_EQ(out.size(), static_cast<size_t>(c.dw) * c.dh);
            for (int32_t y = 0; y < c.dh; ++y) {
                for (int32_t x = 0; x < c.dw; ++x) {
                    double sum = 0, area = 0;
                    for (int32_t i = 0; i < c.sh; ++i) {
                        // The overlap of source row [i, i + 1) with the footprint [y * sy, (y + 1)
                        // * sy), held at 0 when they do not meet. With sy = 3.625, target row 0
                        // takes rows 0 to 2 whole and 0.625 of row 3.
                        const double wy = std::max(0.0, std::min(i + 1.0, (y + 1) * sy) - std::max(1.0 * i, y * sy));
                        for (int32_t j = 0; j < c.sw; ++j) {
                            const double wx =
                                std::max(0.0, std::min(j + 1.0, (x + 1) * sx) - std::max(1.0 * j, x * sx));
                            sum += wx * wy * src[static_cast<size_t>(i) * c.sw + j];
                            area += wx * wy;
                        }
                    }
                    // ASSERT stops the test at the first bad pixel, so one mistake does not print
                    // thousands of lines.
                    ASSERT_NEAR(out[static_cast<size_t>(y) * c.dw + x], sum / area, 1e-5) << x << "," << y;
                }
            }
        }
    }
    Par::SetThreads(1);
}

TEST(ImgTest, DownsampleSwitchesBetweenBilinearAndArea) {
    const Plane src = Ramp(1000, 2);
    // Shrinking the width by about 1.43 with the height unchanged must give exactly the values of
    // ResizeMap.
    EXPECT_EQ(Img::Downsample(src, 1000, 2, 700, 2), Img::ResizeMap(src, 1000, 2, 700, 2));
    // Here the width shrinks by just over 1.5 and the height by 2, and the result must no longer
    // equal the bilinear one.
    const Plane area = Img::Downsample(src, 1000, 2, 666, 1);
    EXPECT_NE(area, Img::ResizeMap(src, 1000, 2, 666, 1));
    // Three to one: each output is the plain mean of three columns and both rows.
    const Plane six = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Img::Downsample(six, 6, 1, 2, 1), (Plane{2, 5}));
    // Two and a half to one: partial columns weigh by their overlap.
    const Plane five = {0, 0, 10, 10, 10};
    // The first footprint covers columns 0 and 1 and half of column 2: (0 + 0 + 0.5 * 10) / 2.5 =
    // 2. The second lies only on tens, so it must stay 10 despite its partial column.
    EXPECT_FLOAT_EQ(Img::Downsample(five, 5, 1, 2, 1)[0], 2.0f);
    EXPECT_FLOAT_EQ(Img::Downsample(five, 5, 1, 2, 1)[1], 10.0f);
    // An empty source has nothing to average, whichever way the size goes.
    EXPECT_THROW(Img::Downsample(Plane{}, 0, 10, 1, 2), ArgumentError);
    EXPECT_THROW(Img::Downsample(Plane{}, 10, 0, 2, 2), ArgumentError);
}

TEST(ImgTest, RotateQuarterMatchesSourceImageMapping) {
    Rgb rgb(3, 2);
    // Numbers the pixels so that the source rows read 0 1 2 and 3 4 5; each expected list below is
    // these numbers in their new order.
    for (int i = 0; i < 6; ++i) {
        rgb.R[i] = static_cast<float>(i);
    }
    EXPECT_EQ(Img::RotateQuarter(rgb, 4).R, rgb.R);
    const Rgb cw = Img::RotateQuarter(rgb, 1);
    EXPECT_EQ(cw.Width, 2);
    // Turning clockwise makes the left column, read from bottom to top, the first row: 3 0, then 4
    // 1, then 5 2.
    EXPECT_EQ(cw.R, (Plane{3, 0, 4, 1, 5, 2}));
    EXPECT_EQ(Img::RotateQuarter(rgb, 2).R, (Plane{5, 4, 3, 2, 1, 0}));
    // A negative count turns the other way, so the right column, read from top to bottom, becomes
    // the first row.
    EXPECT_EQ(Img::RotateQuarter(rgb, -1).R, (Plane{2, 5, 1, 4, 0, 3}));
}

TEST(ImgTest, GuidedBandKeepsKnownPixelsAndStaysFiniteOnFlatPatches) {
    const int32_t w = 8, h = 8;
    Rgb flat(w, h);
    std::fill(flat.R.begin(), flat.R.end(), 0.4f);
    std::fill(flat.G.begin(), flat.G.end(), 0.4f);
    std::fill(flat.B.begin(), flat.B.end(), 0.4f);
    Plane alpha(w * h), trimap(w * h);
    for (int i = 0; i < w * h; ++i) {
        alpha[i] = (i % w) < 4 ? 0.9f : 0.2f;
        // Column 0 is known foreground, column 7 known background, and columns 1 to 6 are the band
        // the filter may change.
        trimap[i] = (i % w) == 0 ? 1.0f : ((i % w) == 7 ? 0.0f : 0.5f);
    }
    // A flat guide has no variance, and eps and tau are both 0, so neither the linear system nor
    // the confidence has a nonzero divisor to rest on. The output must still be a number within
    // 0..1.
    const Plane out = Img::GuidedBand(flat, alpha, trimap, 1, 0.0f, nullptr, 0.0f);
    for (int i = 0; i < w * h; ++i) {
        ASSERT_FALSE(std::isnan(out[i])) << i;
        if (trimap[i] != 0.5f) {
            // Known pixels take the trimap value, not the alpha: column 0 has alpha 0.9 but must
            // come out as 1.
            EXPECT_EQ(out[i], trimap[i]);
        } else {
            EXPECT_GE(out[i], 0.0f);
            EXPECT_LE(out[i], 1.0f);
        }
    }
}

TEST(ImgTest, GuidedBandFollowsAnEdgeOfTheGuide) {
    const int32_t w = 12, h = 6;
    Rgb guide(w, h);
    Plane alpha(w * h, 0.5f), trimap(w * h, 0.5f);
    for (int i = 0; i < w * h; ++i) {
        const float v = (i % w) < 6 ? 0.9f : 0.1f;
        // Equal channels make the three rows of the colour covariance identical, so it is only the
        // small eps on the diagonal that lets the system be solved.
        guide.R[i] = guide.G[i] = guide.B[i] = v;
    }
    // A blurry alpha becomes sharp where the guide has a sharp edge.
    for (int i = 0; i < w * h; ++i) {
        alpha[i] = std::clamp(1.0f - static_cast<float>(i % w) / 11.0f, 0.0f, 1.0f);
    }
    const Plane out = Img::GuidedBand(guide, alpha, trimap, 2, 1e-4f, nullptr, 0.0f);
    // Columns 4 and 7 lie on either side of the guide's edge. The input alpha drops by 3/11, about
    // 0.27, between them, and the filtered drop must be larger.
    EXPECT_GT(out[2 * w + 4] - out[2 * w + 7], alpha[2 * w + 4] - alpha[2 * w + 7]);
    // tau = 1 on a nearly flat guide leaves alpha almost unchanged (low confidence).
    const Plane weak = Img::GuidedBand(guide, alpha, trimap, 2, 1e-4f, nullptr, 1000.0f);
    // The radius 2 window of column 1 ends at column 3, short of the guide's edge, so its variance
    // is close to 0. Divided by a tau of 1000, it leaves next to no confidence in the filtered
    // value.
    EXPECT_NEAR(weak[2 * w + 1], alpha[2 * w + 1], 1e-3);
    // A zero weight plane keeps alpha exactly.
    const Plane zero(w * h, 0.0f);
    // The whole trimap is 0.5, so no known pixel is overwritten and the entire plane can be
    // compared with alpha.
    EXPECT_EQ(Img::GuidedBand(guide, alpha, trimap, 2, 1e-4f, &zero, 0.0f), alpha);
}

// The guided filter written out plainly from window means: the fast filter must
// give the same matte for every pixel of the band, whatever the radius (also
// larger than the image) and however the rows are split among workers.
Plane SlowGuidedBand(const Rgb& guide, const Plane& alpha, const Plane& trimap, int32_t r, float eps,
                     const Plane& weight, float tau) {
    const int32_t w = guide.Width, h = guide.Height;
    const size_t count = alpha.size();
    auto product = [&](const Plane& a, const Plane& b) {
        Plane out(count);
        for (size_t i = 0; i < count; ++i)
            out[i] = a[i] * b[i];
        return out;
    };
    // Turns the flat index back into (x, y) and walks the full window for each call, which is why
    // the test images stay small.
    auto mean = [&](const Plane& p, size_t i) {
        return static_cast<double>(SlowMean(p, w, h, static_cast<int32_t>(i % w), static_cast<int32_t>(i / w), r));
    };
    const Plane &R = guide.R, &G = guide.G, &B = guide.B;
    const Plane RP = product(R, alpha), GP = product(G, alpha), BP = product(B, alpha);
    const Plane RR = product(R, R), GG = product(G, G), BB = product(B, B);
    const Plane RG = product(R, G), RB = product(R, B), GB = product(G, B);
    Plane aR(count), aG(count), aB(count), bias(count), confidence(count);
    for (size_t i = 0; i < count; ++i) {
        const double r0 = mean(R, i), g0 = mean(G, i), b0 = mean(B, i), p0 = mean(alpha, i);
        // Variances and covariances come from the identity mean(ab) - mean(a) * mean(b), which is
        // why the products were prepared as planes of their own.
        const double vrr = mean(RR, i) - r0 * r0, vgg = mean(GG, i) - g0 * g0, vbb = mean(BB, i) - b0 * b0;
        const double vrg = mean(RG, i) - r0 * g0, vrb = mean(RB, i) - r0 * b0, vgb = mean(GB, i) - g0 * b0;
        const double cr = mean(RP, i) - r0 * p0, cg = mean(GP, i) - g0 * p0, cb = mean(BP, i) - b0 * p0;
        // Cramer's rule on (cov + eps I) a = c.
        const double m00 = vrr + eps, m11 = vgg + eps, m22 = vbb + eps;
        // Takes the matrix row by row and expands along the first row. The eighth parameter is hh
        // to keep it apart from the image height h.
        auto det3 = [](double a, double b, double c, double d, double e, double f, double g, double hh, double k) {
            return a * (e * k - f * hh) - b * (d * k - f * g) + c * (d * hh - e * g);
        };
        const double det = det3(m00, vrg, vrb, vrg, m11, vgb, vrb, vgb, m22);
        // Each numerator is the matrix with one column replaced by (cr, cg, cb): the first for x,
        // the second for y, the third for z.
        const double x = det3(cr, vrg, vrb, cg, m11, vgb, cb, vgb, m22) / det;
        const double y = det3(m00, cr, vrb, vrg, cg, vgb, vrb, cb, m22) / det;
        const double z = det3(m00, vrg, cr, vrg, m11, cg, vrb, vgb, cb) / det;
        aR[i] = static_cast<float>(x);
        aG[i] = static_cast<float>(y);
        aB[i] = static_cast<float>(z);
        // Picks the offset so that the linear model gives the mean alpha at the mean colour of the
        // window.
        bias[i] = static_cast<float>(p0 - x * r0 - y * g0 - z * b0);
        // Total colour variance relative to tau, capped at 1: a variance of 0.004 with tau 0.01
        // gives 0.4. The lower bound removes small negative sums left by rounding. Tau must be
        // above 0 here.
        confidence[i] = static_cast<float>(std::min(1.0, std::max(0.0, vrr + vgg + vbb) / tau));
    }
    Plane out(count);
    // Needs a second pass, because the coefficients are themselves averaged over the window and
    // must exist for all its pixels first.
    for (size_t i = 0; i < count; ++i) {
        // An exact comparison works because 0.5 has an exact float value and marks the band.
        if (trimap[i] != 0.5f) {
            out[i] = trimap[i];
            continue;
        }
        const double q =
            std::clamp(mean(aR, i) * R[i] + mean(aG, i) * G[i] + mean(aB, i) * B[i] + mean(bias, i), 0.0, 1.0);
        // Confidence 0.4 with weight 0.5 gives a blend of 0.2, so the result is 80 percent input
        // alpha and 20 percent filtered value.
        const double blend = confidence[i] * weight[i];
        out[i] = static_cast<float>((1.0 - blend) * alpha[i] + blend * q);
    }
    return out;
}

TEST(ImgTest, GuidedBandMatchesTheFilterWrittenFromWindowMeans) {
    const int32_t w = 41, h = 70;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    Rgb guide(w, h);
    Plane alpha(w * h), trimap(w * h), weight(w * h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            // A soft diagonal edge between a warm subject and a cool backdrop.
            const float edge = std::clamp(0.5f + 0.15f * static_cast<float>(x + y / 2 - 30), 0.0f, 1.0f);
            // Separate noise for each channel keeps the three colours from being exact multiples
            // of one another, so all the covariance terms are exercised.
            guide.R[i] = std::clamp(0.2f + 0.6f * edge + noise(random), 0.0f, 1.0f);
            guide.G[i] = std::clamp(0.5f - 0.2f * edge + noise(random), 0.0f, 1.0f);
            guide.B[i] = std::clamp(0.7f - 0.5f * edge + noise(random), 0.0f, 1.0f);
            alpha[i] = std::clamp(edge + 2 * noise(random), 0.0f, 1.0f);
            // The trimap follows the clean edge, not the noisy alpha, so known pixels may hold an
            // alpha that differs from their trimap value.
            trimap[i] = edge < 0.05f ? 0.0f : (edge > 0.95f ? 1.0f : 0.5f);
            // Runs from 0 in the top row to 1 in the bottom row, so the comparison covers blends
            // from none to full weight.
            weight[i] = static_cast<float>(y) / static_cast<float>(h - 1);
        }
    }
    for (int32_t threads : {1, 5}) {
        Par::SetThreads(threads);
        for (int32_t r : {1, 4, 12, 90}) {
            const Plane fast = Img::GuidedBand(guide, alpha, trimap, r, 1e-3f, &weight, 0.01f);
            const Plane slow = SlowGuidedBand(guide, alpha, trimap, r, 1e-3f, weight, 0.01f);
            ASSERT_EQ(fast.size(), slow.size());
            for (size_t i = 0; i < fast.size(); ++i)
                ASSERT_NEAR(fast[i], slow[i], 2e-4) << "pixel " << i << " r" << r << " threads " << threads;
        }
    }
    Par::SetThreads(1);
}

TEST(ImgTest, HeadWeightRamp) {
    const Plane weight = Img::HeadWeight(2, 400, 100, 200, 0.35f);
    EXPECT_EQ(weight[0], 1.0f);
    EXPECT_EQ(weight[310 * 2], 1.0f);
    // The second column is read here, while the other checks read the first. Row 345 is halfway
    // between row 310, still at full weight, and row 380, already at none, and must give one half.
    EXPECT_FLOAT_EQ(weight[345 * 2 + 1], 0.5f);
    EXPECT_EQ(weight[380 * 2], 0.0f);
    EXPECT_EQ(weight[399 * 2], 0.0f);
}

TEST(ImgTest, BlurFusionOnOpaqueAndClearAlpha) {
    const int32_t w = 4, h = 4;
    Rgb image(w, h);
    std::fill(image.R.begin(), image.R.end(), 0.6f);
    std::fill(image.G.begin(), image.G.end(), 0.3f);
    const Plane opaque(w * h, 1.0f);
    const FusionResult fused = Img::BlurFusion(image, image, image, opaque, 1);
    for (int i = 0; i < w * h; ++i) {
        EXPECT_NEAR(fused.Foreground.R[i], 0.6f, 1e-4);
        EXPECT_NEAR(fused.Foreground.G[i], 0.3f, 1e-4);
        // With alpha 1 the background's weight 1 - alpha is 0 everywhere, so both its sum and its
        // weight vanish. The answer must be exactly 0, not the NaN of a bare 0 / 0.
        EXPECT_EQ(fused.Background.R[i], 0.0f);  // no background seen anywhere
    }
}

TEST(ImgTest, BlurFusionMatchesTheEstimateWrittenFromWindowMeans) {
    const int32_t w = 23, h = 66;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto randomRgb = [&] {
        Rgb rgb(w, h);
        for (Plane* p : {&rgb.R, &rgb.G, &rgb.B})
            std::generate(p->begin(), p->end(), [&] { return unit(random); });
        return rgb;
    };
    // Three independent images make a swapped argument or channel show up as a mismatch.
    const Rgb image = randomRgb(), foreground = randomRgb(), background = randomRgb();
    Plane alpha(w * h);
    std::generate(alpha.begin(), alpha.end(), [&] { return unit(random); });
    for (int32_t threads : {1, 5}) {
        Par::SetThreads(threads);
        for (int32_t r : {1, 7, 70}) {
            const FusionResult fused = Img::BlurFusion(image, foreground, background, alpha, r);
            // Blurred alpha comes from Box itself, which has its own test against SlowMean.
            const Plane A = Img::Box(alpha, w, h, r);
            for (const auto& [I, F, Bg, newF, newB] :
                 {std::tuple{&image.R, &foreground.R, &background.R, &fused.Foreground.R, &fused.Background.R},
                  std::tuple{&image.G, &foreground.G, &background.G, &fused.Foreground.G, &fused.Background.G},
                  std::tuple{&image.B, &foreground.B, &background.B, &fused.Foreground.B, &fused.Background.B}}) {
                Plane fa(w * h), ba(w * h);
                for (size_t i = 0; i < fa.size(); ++i) {
                    // Colours are weighted by alpha before blurring and divided by the blurred
                    // alpha later, so pixels with little foreground hardly count. Values 0.8 at
                    // alpha 1 and 0.2 at alpha 0 average to 0.4 / 0.5 = 0.8.
                    fa[i] = (*F)[i] * alpha[i];
                    ba[i] = (*Bg)[i] * (1.0f - alpha[i]);
                }
                for (int32_t y = 0; y < h; ++y) {
                    for (int32_t x = 0; x < w; ++x) {
                        const size_t i = static_cast<size_t>(y) * w + x;
                        // The small constant keeps the division finite where the window holds no
                        // foreground; the next line does the same for background.
                        const float fb = SlowMean(fa, w, h, x, y, r) / (A[i] + 0.00001f);
                        const float bb = SlowMean(ba, w, h, x, y, r) / (1.0f - A[i] + 0.00001f);
                        const float a = alpha[i];
                        // Corrects the blurred foreground by alpha times what the blend fails to
                        // explain. With I 0.5, a 0.5, fb 0.6 and bb 0.2 the blend is 0.4, the rest
                        // 0.1, and f is 0.65. The background gets no such correction.
                        const float f = std::clamp(fb + a * ((*I)[i] - a * fb - (1.0f - a) * bb), 0.0f, 1.0f);
                        ASSERT_NEAR((*newF)[i], f, 1e-4) << x << "," << y << " r" << r;
                        ASSERT_NEAR((*newB)[i], bb, 1e-4) << x << "," << y << " r" << r;
                    }
                }
            }
        }
    }
    Par::SetThreads(1);
}

}  // namespace
}  // namespace velmaro::imaging
