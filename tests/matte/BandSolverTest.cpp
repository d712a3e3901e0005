/*
 * Checks that alpha solved from a photo's colours inside a trimap's unsure band comes close to a
 * known truth, and that the linear system used for it is consistent and symmetric. SoftDisc
 * composes a photo from known alpha and colours; the tests hand its planes to
 * PhotoMatte::SolveClosedForm, or build a BandLaplacian from them and run ConjugateGradient on
 * that directly. A trimap value of exactly 0.5 marks a pixel to solve, while 0 and 1 are sure and
 * must come back bit for bit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "base/Errors.h"
#include "core/matte/BandLaplacian.h"
#include "core/matte/ConjugateGradient.h"
#include "core/matte/PhotoMatte.h"

namespace velmaro::matte {
namespace {

using imaging::Plane;
using imaging::Rgb;

constexpr int32_t W = 96, H = 96;
constexpr float Grey[3] = {0.4f, 0.4f, 0.4f};

// Row-major index for planes W wide only: At(2, 1) is 98. The large-image test computes its own
// index because its rows are longer.
size_t At(int32_t x, int32_t y) {
    return static_cast<size_t>(y) * W + static_cast<size_t>(x);
}

// A soft-edged disc of one shaded colour over a backdrop shading between two
// others, with the true alpha, the photo made from it, a trimap whose band holds
// the whole soft edge and a prior that knows nothing but the band's middle.
struct SoftDisc {
    // The band ends at radius 34 around (48, 48), so it stays at least 14 pixels from the left and
    // top borders and 13 from the others. The symmetry test needs at least 2, as it looks up
    // neighbours without a bounds check.
    static constexpr float Cx = 48, Cy = 48, Inner = 22, Outer = 30;
    Plane Truth = Plane(W * H), Trimap = Plane(W * H), Prior = Plane(W * H, 0.5f);
    Rgb Image{W, H};

    SoftDisc() {
        for (int32_t y = 0; y < H; ++y) {
            for (int32_t x = 0; x < W; ++x) {
                const size_t i = At(x, y);
                const float r = std::hypot(static_cast<float>(x) - Cx, static_cast<float>(y) - Cy);
                // Alpha falls from 1 at radius 22 to 0 at radius 30: r = 26 gives 4 / 8 = 0.5, and
                // r = 20 gives 1.25, clamped to 1.
                const float a = std::clamp((Outer - r) / (Outer - Inner), 0.0f, 1.0f);
                Truth[i] = a;
                // The band covers radii 18 to 34, four pixels more than the soft edge on either
                // side, so no sure pixel contradicts Truth.
                Trimap[i] = r < Inner - 4 ? 1.0f : r > Outer + 4 ? 0.0f : 0.5f;
                const float t = static_cast<float>(x) / W, s = static_cast<float>(y) / H;
                const float fg[3] = {0.8f - 0.2f * s, 0.3f + 0.1f * t, 0.2f};
                const float bg[3] = {0.1f + 0.2f * t, 0.3f + 0.4f * s, 0.9f - 0.3f * t};
                image(i, a, fg, bg);
            }
        }
    }

    // Blends one pixel from foreground and backdrop: a = 0.5 with reds 0.8 and 0.1 gives 0.45. It
    // changes Image alone, so EdgeCases can repaint a disc while Truth and Trimap stay as they
    // were.
    void image(size_t i, float a, const float* fg, const float* bg) {
        Image.R[i] = a * fg[0] + (1 - a) * bg[0];
        Image.G[i] = a * fg[1] + (1 - a) * bg[1];
        Image.B[i] = a * fg[2] + (1 - a) * bg[2];
    }

    // Mean absolute error over the band.
    double BandError(const Plane& alpha) const {
        double sum = 0;
        size_t n = 0;
        for (size_t i = 0; i < Truth.size(); ++i) {
            if (Trimap[i] != 0.5f) continue;
            sum += std::abs(alpha[i] - Truth[i]);
            ++n;
        }
        // An empty band gives an error of 0 instead of a division by zero.
        return sum / static_cast<double>(std::max<size_t>(1, n));
    }
};

// How many pixels the trimap is sure of did the solver change.
size_t KnownChanged(const Plane& solved, const Plane& trimap) {
    size_t changed = 0;
    for (size_t i = 0; i < solved.size(); ++i)
        changed += trimap[i] != 0.5f && solved[i] != trimap[i] ? 1 : 0;
    return changed;
}

TEST(BandSolver, ClosedFormRecoversASoftEdgeFromThePhoto) {
    const SoftDisc disc;
    const Plane solved = PhotoMatte::SolveClosedForm(disc.Image, disc.Prior, disc.Trimap);
    const double prior = disc.BandError(disc.Prior);
    const double error = disc.BandError(solved);
    EXPECT_LT(error, 0.03) << "prior " << prior;
    // A prior of 0.5 is off by about 0.375 on average over this band, which puts this bound near
    // 0.0375; the fixed 0.03 above is the stricter of the two.
    EXPECT_LT(error, 0.1 * prior);
    EXPECT_EQ(KnownChanged(solved, disc.Trimap), 0u);
}

TEST(BandSolver, LargeImageIsSolvedSmallerAndBroughtBack) {
    // Wider than the solver's working side: a soft vertical edge between two
    // shaded colours, a prior that only knows the band's middle.
    constexpr int32_t Wide = 1200, High = 120;
    Rgb image(Wide, High);
    Plane truth(Wide * High), trimap(Wide * High), prior(Wide * High);
    for (int32_t y = 0; y < High; ++y) {
        for (int32_t x = 0; x < Wide; ++x) {
            const size_t i = static_cast<size_t>(y) * Wide + static_cast<size_t>(x);
            // The ramp runs from 1 at x = 560 to 0 at x = 640, with 0.5 at x = 600. The band below
            // spans 540 to 700 and so contains all of it.
            const float a = std::clamp((640.0f - static_cast<float>(x)) / 80.0f, 0.0f, 1.0f);
            const float t = static_cast<float>(y) / High;
            truth[i] = a;
            trimap[i] = x < 540 ? 1.0f : x > 700 ? 0.0f : 0.5f;
            prior[i] = trimap[i] == 0.5f ? 0.5f : trimap[i];
            image.R[i] = a * (0.8f - 0.2f * t) + (1 - a) * 0.2f;
            image.G[i] = a * 0.3f + (1 - a) * (0.4f + 0.3f * t);
            image.B[i] = a * 0.2f + (1 - a) * 0.8f;
        }
    }
    const Plane solved = PhotoMatte::SolveClosedForm(image, prior, trimap);
    double error = 0, before = 0;
    size_t n = 0;
    // Resampling alone would blend values near the band's borders, so this holds only if sure
    // pixels end up with their exact trimap values.
    EXPECT_EQ(KnownChanged(solved, trimap), 0u);
    for (size_t i = 0; i < truth.size(); ++i) {
        if (trimap[i] != 0.5f) continue;
        error += std::abs(solved[i] - truth[i]);
        before += std::abs(prior[i] - truth[i]);
        ++n;
    }
    EXPECT_LT(error / static_cast<double>(n), 0.03) << "prior " << before / static_cast<double>(n);
}

TEST(BandSolver, LaplacianIsSymmetricAndKeepsAConstantAlpha) {
    // The band lies wholly inside sure person: every row of the Laplacian sums
    // to zero, so alpha 1 everywhere must solve it exactly.
    SoftDisc disc;
    Plane trimap(W * H, 1.0f);
    for (size_t i = 0; i < trimap.size(); ++i) {
        if (disc.Trimap[i] == 0.5f) trimap[i] = 0.5f;
    }
    const BandLaplacian system(disc.Image, trimap, 1e-5f);
    ASSERT_GT(system.Unknowns(), 0u);
    std::vector<float> ones(system.Unknowns(), 1.0f), product;
    system.Multiply(ones, product);
    // With known pixels moved to the right-hand side, a row with 4, -1, -1 on unknowns and -2 on
    // known pixels gives 2 on both sides for alpha 1. The tolerance is relative for large entries
    // and absolute below 1.
    for (size_t n = 0; n < product.size(); ++n)
        ASSERT_NEAR(product[n], system.Rhs()[n], 1e-3 * std::max(1.0f, std::abs(system.Rhs()[n]))) << n;

    // Inverts Pixels(): from a pixel's index to its row in the system, or -1 where the pixel is
    // known and has no row.
    std::vector<int32_t> unknownOf(trimap.size(), -1);
    for (size_t n = 0; n < system.Pixels().size(); ++n)
        unknownOf[static_cast<size_t>(system.Pixels()[n])] = static_cast<int32_t>(n);
    for (size_t n = 0; n < system.Unknowns(); ++n) {
        const int32_t p = system.Pixels()[n];
        for (int32_t dy = -2; dy <= 2; ++dy) {
            for (int32_t dx = -2; dx <= 2; ++dx) {
                const int32_t m = unknownOf[static_cast<size_t>(p + dy * W + dx)];
                if (m < 0) continue;
                // Seen from the neighbour, the offset back is reversed: the entry at (2, -1) in
                // row n must match the one at (-2, 1) in row m.
                ASSERT_NEAR(system.At(n, dx, dy), system.At(static_cast<size_t>(m), -dx, -dy), 1e-3) << n;
            }
        }
    }
    // Starts from zeros, far from the answer, so reaching 1 everywhere is the solver's own work.
    const CgResult solved = ConjugateGradient::Solve(system, std::vector<float>(system.Unknowns(), 0.0f), {500, 1e-6});
    EXPECT_LE(solved.Residual, 1e-6);
    for (float a : solved.X)
        ASSERT_NEAR(a, 1.0f, 1e-3);
}

TEST(BandSolver, EdgeCases) {
    struct Case {
        std::string Name;
        // Takes the column alone, so each band is a vertical stripe and checking the middle row is
        // enough to cross it.
        std::function<float(int32_t x)> Trimap;
        bool Flat;
    };
    const std::vector<Case> cases = {
        {"band with no unknowns", [](int32_t x) { return x < 48 ? 1.0f : 0.0f; }, false},
        {"flat colour", [](int32_t x) { return x < 30   ? 1.0f
                                               : x > 60 ? 0.0f
                                                        : 0.5f; }, true},
        {"flat colour, band at the image's edge", [](int32_t x) { return x < 70 ? 1.0f : 0.5f; }, true},
    };
    for (const Case& c : cases) {
        SoftDisc disc;
        Plane trimap(W * H);
        for (int32_t y = 0; y < H; ++y) {
            for (int32_t x = 0; x < W; ++x) {
                trimap[At(x, y)] = c.Trimap(x);
                if (c.Flat) {
                    // With the same grey on both sides the blend is grey whatever alpha is, so 0
                    // serves as well as any value.
                    disc.image(At(x, y), 0, Grey, Grey);
                }
            }
        }
        const Plane solved = PhotoMatte::SolveClosedForm(disc.Image, Plane(W * H, 0.5f), trimap);
        for (int32_t x = 0; x < W; ++x) {
            const float a = solved[At(x, H / 2)];
            ASSERT_TRUE(std::isfinite(a) && a >= 0 && a <= 1) << c.Name << " x " << x;
            if (trimap[At(x, H / 2)] != 0.5f) {
                ASSERT_EQ(a, trimap[At(x, H / 2)]) << c.Name;
            }
        }
        // Selected by name, so renaming the case would silently drop this check. The other flat
        // case has no sure backdrop, hence no ramp to expect.
        if (c.Name == "flat colour") {
            // Nothing in the colours: alpha runs evenly from person to backdrop.
            for (int32_t x = 31; x <= 60; ++x)
                EXPECT_NEAR(solved[At(x, H / 2)], (61.0f - static_cast<float>(x)) / 31.0f, 0.08) << x;
        }
    }
}

TEST(BandSolver, ConjugateGradientChecksItsStart) {
    const SoftDisc disc;
    const BandLaplacian system(disc.Image, disc.Trimap, 1e-5f);
    // The disc's band has far more than 3 unknowns, so this start vector can't match the system's
    // size.
    EXPECT_THROW(ConjugateGradient::Solve(system, std::vector<float>(3), {}), ArgumentError);
    EXPECT_THROW(BandLaplacian(disc.Image, disc.Trimap, 0.0f), ArgumentError);
}

}  // namespace
}  // namespace velmaro::matte
