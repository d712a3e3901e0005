/*
 * Builds the sparse linear system whose solution is the alpha of a trimap's unknown pixels, and
 * offers the products a solver needs. The constructor numbers the unknowns, models the colours of
 * each window touching one, and then fills one fixed-size row per unknown from those models.
 * AddPrior may then change the diagonal and the right-hand side, so it belongs before a solve.
 * Multiply and Diagonal read the stored rows without touching the image again.
 */
#include "core/matte/BandLaplacian.h"

#include <cmath>

#include "base/Errors.h"
#include "core/imaging/Par.h"
#include "core/imaging/PlaneChecks.h"

namespace velmaro::matte {
namespace {

using imaging::Plane;
using imaging::Rgb;

constexpr float Unknown = 0.5f;
constexpr double WindowSize = 9.0;

// One 3 x 3 window's mean colour and the inverse of its colour covariance with
// eps / 9 added on the diagonal (symmetric: rr, rg, rb, gg, gb, bb).
struct WindowModel {
    std::array<float, 3> Mean{};
    std::array<double, 6> Inverse{};
};

// Gathers sums and products over the nine pixels, then takes the covariance as the mean product
// less the product of the means. The centre must lie at least one pixel inside the image, because
// no bounds are checked here.
WindowModel ModelOf(const Rgb& image, int32_t cx, int32_t cy, double eps) {
    const auto w = static_cast<size_t>(image.Width);
    double m[3] = {0, 0, 0}, c[6] = {0, 0, 0, 0, 0, 0};
    for (int32_t y = cy - 1; y <= cy + 1; ++y) {
        for (int32_t x = cx - 1; x <= cx + 1; ++x) {
            const size_t i = static_cast<size_t>(y) * w + static_cast<size_t>(x);
            const double r = image.R[i], g = image.G[i], b = image.B[i];
            m[0] += r;
            m[1] += g;
            m[2] += b;
            c[0] += r * r;
            c[1] += r * g;
            c[2] += r * b;
            c[3] += g * g;
            c[4] += g * b;
            c[5] += b * b;
        }
    }
    for (double& v : m)
        v /= WindowSize;
    const double ridge = eps / WindowSize;
    const double rr = c[0] / WindowSize - m[0] * m[0] + ridge, rg = c[1] / WindowSize - m[0] * m[1];
    const double rb = c[2] / WindowSize - m[0] * m[2], gg = c[3] / WindowSize - m[1] * m[1] + ridge;
    const double gb = c[4] / WindowSize - m[1] * m[2], bb = c[5] / WindowSize - m[2] * m[2] + ridge;
    // The adjugate over the determinant; the ridge keeps the determinant positive.
    const double i00 = gg * bb - gb * gb, i01 = rb * gb - rg * bb, i02 = rg * gb - rb * gg;
    const double i11 = rr * bb - rb * rb, i12 = rg * rb - rr * gb, i22 = rr * gg - rg * rg;
    // The floor keeps the divisions below defined if rounding should still bring the determinant
    // down to zero or less.
    const double det = std::max(rr * i00 + rg * i01 + rb * i02, 1e-300);
    WindowModel model;
    model.Mean = {static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2])};
    model.Inverse = {i00 / det, i01 / det, i02 / det, i11 / det, i12 / det, i22 / det};
    return model;
}

}  // namespace

BandLaplacian::BandLaplacian(const Rgb& image, const Plane& trimap, float eps) {
    const int32_t w = image.Width, h = image.Height;
    for (const Plane* p : {&image.R, &image.G, &image.B, &trimap})
        imaging::RequireCovers(*p, w, h);
    if (!(eps > 0)) throw ArgumentError("eps sıfırdan büyük olmalı");
    const auto uw = static_cast<size_t>(w);
    // Maps an image index to its unknown number, with -1 for a known pixel. The numbers follow
    // image order, and the solver's vectors are indexed by them.
    std::vector<int32_t> unknownOf(trimap.size(), -1);
    for (size_t i = 0; i < trimap.size(); ++i) {
        // The comparison is exact: a trimap value of 0.49 counts as known, and 0.49 then enters
        // the right-hand side as a fixed alpha.
        if (trimap[i] != Unknown) continue;
        unknownOf[i] = static_cast<int32_t>(pixels_.size());
        pixels_.push_back(static_cast<int32_t>(i));
    }
    // Every window wholly inside the image that holds an unknown pixel, modelled once.
    std::vector<int32_t> windowOf(trimap.size(), -1);
    std::vector<int32_t> centres;
    for (const int32_t at : pixels_) {
        const int32_t px = at % w, py = at / w;
        // Centres are clamped one pixel inside the border. The corner pixel (0, 0) therefore lies
        // in the single window centred on (1, 1), while a pixel well inside lies in nine. An image
        // under three pixels wide or high has no window at all.
        for (int32_t cy = std::max(1, py - 1); cy <= std::min(h - 2, py + 1); ++cy) {
            for (int32_t cx = std::max(1, px - 1); cx <= std::min(w - 2, px + 1); ++cx) {
                const size_t c = static_cast<size_t>(cy) * uw + static_cast<size_t>(cx);
                if (windowOf[c] >= 0) continue;
                windowOf[c] = static_cast<int32_t>(centres.size());
                centres.push_back(static_cast<int32_t>(c));
            }
        }
    }
    std::vector<WindowModel> models(centres.size());
    // Each model slot is written by one worker, and the rows below start only once the models are
    // complete.
    imaging::Par::Rows(static_cast<int32_t>(centres.size()), [&](int32_t from, int32_t to) {
        for (auto k = static_cast<size_t>(from); k < static_cast<size_t>(to); ++k)
            models[k] = ModelOf(image, centres[k] % w, centres[k] / w, eps);
    });

    const auto count = static_cast<int32_t>(pixels_.size());
    values_.assign(pixels_.size() * Stencil, 0.0f);
    columns_.assign(pixels_.size() * Stencil, -1);
    rhs_.assign(pixels_.size(), 0.0f);
    imaging::Par::Rows(count, [&](int32_t from, int32_t to) {
        // The accumulator is shared by the rows of one chunk, so it has to be cleared for each
        // pixel.
        std::array<double, Stencil> row{};
        for (int32_t n = from; n < to; ++n) {
            const auto at = static_cast<size_t>(pixels_[static_cast<size_t>(n)]);
            const auto px = static_cast<int32_t>(at % uw), py = static_cast<int32_t>(at / uw);
            row.fill(0.0);
            const double ir = image.R[at], ig = image.G[at], ib = image.B[at];
            // Every window that holds this pixel.
            for (int32_t cy = std::max(1, py - 1); cy <= std::min(h - 2, py + 1); ++cy) {
                for (int32_t cx = std::max(1, px - 1); cx <= std::min(w - 2, px + 1); ++cx) {
                    const WindowModel& m =
                        models[static_cast<size_t>(windowOf[static_cast<size_t>(cy) * uw + static_cast<size_t>(cx)])];
                    const double dr = ir - m.Mean[0], dg = ig - m.Mean[1], db = ib - m.Mean[2];
                    const auto& s = m.Inverse;
                    // The inverse covariance times this pixel's colour deviation is worked out
                    // once per window; a dot product with each neighbour's deviation then gives
                    // their affinity.
                    const double ur = s[0] * dr + s[1] * dg + s[2] * db;
                    const double ug = s[1] * dr + s[3] * dg + s[4] * db;
                    const double ub = s[2] * dr + s[4] * dg + s[5] * db;
                    for (int32_t y = cy - 1; y <= cy + 1; ++y) {
                        for (int32_t x = cx - 1; x <= cx + 1; ++x) {
                            const size_t j = static_cast<size_t>(y) * uw + static_cast<size_t>(x);
                            const double affinity = (1.0 + ur * (image.R[j] - m.Mean[0]) +
                                                     ug * (image.G[j] - m.Mean[1]) + ub * (image.B[j] - m.Mean[2])) /
                                                    WindowSize;
                            // Offsets run row by row: (-2, -2) is slot 0, (0, 0) is slot 12 and
                            // (2, 2) is slot 24.
                            const auto slot = static_cast<size_t>((y - py + Reach) * Side + (x - px + Reach));
                            // In a window of one flat colour the affinities are all 1/9, so the
                            // pixel's own slot gains 8/9 and the eight others lose 1/9 each. The
                            // nine additions cancel, up to rounding, which makes a constant alpha
                            // cost nothing.
                            row[slot] += (j == at ? 1.0 : 0.0) - affinity;
                        }
                    }
                }
            }
            // Known neighbours go to the right-hand side; unknown ones keep their entry.
            const size_t base = static_cast<size_t>(n) * Stencil;
            double rhs = 0;
            for (int32_t dy = -Reach; dy <= Reach; ++dy) {
                for (int32_t dx = -Reach; dx <= Reach; ++dx) {
                    const auto slot = static_cast<size_t>((dy + Reach) * Side + dx + Reach);
                    // Slots outside the image are still exactly 0, since windows never cross the
                    // border. Skipping them here, before j is computed, is what keeps the index
                    // within the planes.
                    if (row[slot] == 0.0) continue;
                    const size_t j = static_cast<size_t>(py + dy) * uw + static_cast<size_t>(px + dx);
                    if (unknownOf[j] >= 0) {
                        values_[base + slot] = static_cast<float>(row[slot]);
                        columns_[base + slot] = unknownOf[j];
                    } else {
                        // A known term changes sides and therefore sign: an entry of -0.25 beside
                        // a neighbour of alpha 1 adds 0.25, while a neighbour of alpha 0 adds
                        // nothing.
                        rhs -= row[slot] * trimap[j];
                    }
                }
            }
            rhs_[static_cast<size_t>(n)] = static_cast<float>(rhs);
        }
    });
}

// Calls accumulate. Two calls with weight 1 and priors 0 and 1 add 2 to the diagonal and 1 to the
// right-hand side, the same as one call with weight 2 and prior 0.5.
void BandLaplacian::AddPrior(const Plane& weight, const Plane& prior) {
    for (size_t n = 0; n < pixels_.size(); ++n) {
        const auto at = static_cast<size_t>(pixels_[n]);
        values_[n * Stencil + Centre] += weight.at(at);
        rhs_[n] += weight[at] * prior.at(at);
    }
}

// x and y must be different vectors, because a row reads x at its neighbours while other workers
// write y. Empty slots are recognised by their column of -1.
void BandLaplacian::Multiply(const std::vector<float>& x, std::vector<float>& y) const {
    y.resize(pixels_.size());
    imaging::Par::Rows(static_cast<int32_t>(pixels_.size()), [&](int32_t from, int32_t to) {
        for (auto n = static_cast<size_t>(from); n < static_cast<size_t>(to); ++n) {
            const size_t base = n * Stencil;
            float sum = 0;
            for (size_t s = 0; s < Stencil; ++s) {
                const int32_t column = columns_[base + s];
                if (column >= 0) sum += values_[base + s] * x[static_cast<size_t>(column)];
            }
            y[n] = sum;
        }
    });
}

// Includes whatever AddPrior has added so far. A pixel that lies in no window has 0 here unless a
// prior gave it weight, so callers must not divide by these values unchecked.
std::vector<float> BandLaplacian::Diagonal() const {
    std::vector<float> d(pixels_.size());
    for (size_t n = 0; n < pixels_.size(); ++n)
        d[n] = values_[n * Stencil + Centre];
    return d;
}

}  // namespace velmaro::matte
