/*
 * Resizes and rotates float images and derives masks, trimaps, refined alpha and separated colours
 * from them. Most of the filtering rests on WindowMeans, which streams box means row by row: the
 * caller's fill supplies a row of quantities and its visit turns the finished means into output.
 * Dilate recovers pixel counts from Box, Erode is Dilate on the complement, and Trimap joins the
 * two into the three-level plane that GuidedBand reads. No state outlives a call; inside a call
 * the rows are split into bands that keep their own buffers and write only their own output rows.
 */
#include "core/imaging/Img.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/Errors.h"
#include "core/imaging/Par.h"
#include "core/imaging/PlaneChecks.h"
#include "core/imaging/QuarterTurn.h"

namespace velmaro::imaging {

namespace {

size_t Index(int64_t x, int64_t y, int64_t w) {
    return static_cast<size_t>(y * w + x);
}

// Number of pixels of a (2r+1) window around i that lie inside 0..n-1.
int64_t ClippedSpan(int64_t i, int64_t r, int64_t n) {
    // Needs 0 <= i < n. For i = 0, r = 2, n = 10 the window is cut to 0..2, so the result is
    // min(2, 9) - 0 + 1 = 3 instead of 5.
    return std::min(i + r, n - 1) - std::max(i - r, int64_t{0}) + 1;
}

// Runs body over bands of rows, as Par::Rows does, but with fewer and taller bands
// for a wide window: each band enters the 2r rows around its first row before it
// yields one, so a band much shorter than the window repeats most of its work.
template <typename Body>
void ForWindowBands(int32_t h, int64_t r, const Body& body) {
    const int32_t threads = Par::Threads();
    const int64_t most = 4 * int64_t{threads};
    // Aims at bands of about 4r rows, but at least one band per thread and at most four. With 2000
    // rows, r = 50 and 8 threads this gives 2000 / 200 = 10 bands of 200 rows.
    const auto bands = static_cast<int32_t>(std::clamp<int64_t>(h / std::max<int64_t>(1, 4 * r), threads, most));
    // Par::Rows takes over when there is a single thread, a low image, or a radius so small that
    // the band count reaches its upper limit.
    if (threads < 2 || h < 64 || bands >= most) {
        Par::Rows(h, body);
        return;
    }
    const int32_t band = (h + bands - 1) / bands;
    Par::Tasks(bands, [&](int32_t i) {
        const int32_t from = i * band;
        const int32_t to = std::min(from + band, h);
        // The band height is rounded up, so the last bands can be empty: 64 rows in 12 bands gives
        // 6 rows each, and band 11 would start at row 66.
        if (from < to) body(from, to);
    });
}

// Means over the (2r+1) x (2r+1) window around every pixel, clipped at the image
// edges, of K per-pixel quantities, streamed row by row: fill(y, values) writes
// row y's quantities (values[k * w + x]); visit(y, means) receives row y's window
// means (means[k * w + x]). Each band of rows keeps the horizontal window sums of
// the rows inside its vertical window in a ring, so every quantity is made once
// per row and no whole plane of intermediate sums is ever written.
template <size_t K, typename Fill, typename Visit>
void WindowMeans(int32_t w, int32_t h, int64_t r, Fill fill, Visit visit) {
    // An empty image returns before fill or visit is called, so callbacks may assume at least one
    // pixel.
    if (w <= 0 || h <= 0) return;
    const auto uw = static_cast<size_t>(w);
    // The horizontal part of the divisor depends only on the column, so it is computed once. For w
    // = 5 and r = 1 the spans are 2, 3, 3, 3, 2, which keeps the means at the edges from
    // darkening.
    std::vector<double> inverseSpan(uw);
    for (int64_t x = 0; x < w; ++x)
        inverseSpan[static_cast<size_t>(x)] = 1.0 / static_cast<double>(ClippedSpan(x, r, w));
    // A window never holds more than 2r + 1 rows, nor more than the image has, so a huge radius
    // does not enlarge the ring beyond h rows.
    const int64_t slots = std::min<int64_t>(2 * r + 1, h);
    // Neighbouring bands both enter the rows near their common border, so fill can run more than
    // once for a row and must only read shared data. visit runs once per row and should write that
    // row alone.
    ForWindowBands(h, r, [&](int32_t from, int32_t to) {
        std::vector<double> values(K * uw), prefix(uw + 1), sums(K * uw, 0.0), means(K * uw);
        std::vector<double> ring(static_cast<size_t>(slots) * K * uw);
        auto slot = [&](int64_t row) { return ring.data() + static_cast<size_t>(row % slots) * K * uw; };
        // Row `row`'s horizontal window sums into its ring slot, added to the column sums.
        auto enter = [&](int64_t row) {
            fill(static_cast<int32_t>(row), values.data());
            double* horizontal = slot(row);
            // A prefix sum gives any horizontal window as one subtraction, whatever the radius.
            // With r = 1, column 0 takes prefix[2] - prefix[0], the sum of values 0 and 1.
            for (size_t k = 0; k < K; ++k) {
                const double* v = values.data() + k * uw;
                for (size_t x = 0; x < uw; ++x)
                    prefix[x + 1] = prefix[x] + v[x];
                double* out = horizontal + k * uw;
                for (int64_t x = 0; x < w; ++x) {
                    const int64_t left = std::max<int64_t>(0, x - r);
                    const int64_t right = std::min<int64_t>(w - 1, x + r);
                    out[x] = prefix[static_cast<size_t>(right) + 1] - prefix[static_cast<size_t>(left)];
                }
            }
            for (size_t j = 0; j < K * uw; ++j)
                sums[j] += horizontal[j];
        };
        // Subtracts the very sums that enter stored, so the row need not be filled again. They
        // must still be in the ring at this point.
        auto leave = [&](int64_t row) {
            const double* horizontal = slot(row);
            for (size_t j = 0; j < K * uw; ++j)
                sums[j] -= horizontal[j];
        };
        // Set once per band: enter writes from prefix[1] on and relies on this zero as the start
        // of its running sum.
        prefix[0] = 0;
        // Loads the full window of the band's first row; from then on each step down changes the
        // column sums by at most one row out and one row in.
        for (int64_t row = std::max<int64_t>(0, from - r); row <= std::min<int64_t>(from + r, h - 1); ++row)
            enter(row);
        for (int64_t y = from; y < to; ++y) {
            const double inverseRows = 1.0 / static_cast<double>(ClippedSpan(y, r, h));
            for (size_t k = 0; k < K; ++k) {
                for (size_t x = 0; x < uw; ++x)
                    means[k * uw + x] = sums[k * uw + x] * inverseSpan[x] * inverseRows;
            }
            visit(static_cast<int32_t>(y), means.data());
            // Stops before sliding past the last row, since the next band builds its own window.
            if (y + 1 == to) break;
            // The leaving row must go first. When the ring has 2r + 1 slots, row y + r + 1 falls
            // into the slot of row y - r and overwrites it: with r = 2 and y = 2, rows 0 and 5
            // both use slot 0.
            if (y - r >= 0) leave(y - r);
            if (y + r + 1 < h) enter(y + r + 1);
        }
    });
}

// Per-pixel map of a plane through Par::Rows.
template <typename Fn>
Plane MapPixels(int32_t w, int32_t h, Fn fn) {
    // fn receives the flat pixel index and may be called from several bands, so it should depend
    // on that index and on read-only data alone.
    Plane out(static_cast<size_t>(w) * h);
    Par::Rows(h, [&](int32_t from, int32_t to) {
        for (size_t i = static_cast<size_t>(from) * w; i < static_cast<size_t>(to) * w; ++i) {
            out[i] = fn(i);
        }
    });
    return out;
}

BoolMask Complement(const BoolMask& mask, size_t count) {
    BoolMask out(count);
    // Any nonzero byte counts as set, while the result holds exactly 0 or 1 and is count long even
    // if the mask is longer.
    for (size_t i = 0; i < count; ++i) {
        out[i] = mask[i] ? 0 : 1;
    }
    return out;
}

BoolMask Threshold(const Plane& plane, size_t count, float above) {
    BoolMask out(count);
    for (size_t i = 0; i < count; ++i) {
        // The comparison is strict, so a value equal to the limit stays unset, and so does NaN.
        out[i] = plane[i] > above ? 1 : 0;
    }
    return out;
}

// Solves (cov + eps I) a = c by the explicit cofactor inverse of the symmetric matrix.
struct Coefficients {
    double r, g, b;
};

// The caller adds eps to the diagonal beforehand. A singular matrix is not reported: the division
// by det then yields infinities or NaN, which the caller has to test for. For the diagonal 2, 4, 5
// with zeros elsewhere, i00 = 20 and det = 40, so r = 20 * cr / 40 = cr / 2.
Coefficients SolveSymmetric3(double rr, double rg, double rb, double gg, double gb, double bb, double cr, double cg,
                             double cb) {
    const double i00 = gg * bb - gb * gb;
    const double i01 = rb * gb - rg * bb;
    const double i02 = rg * gb - rb * gg;
    const double i11 = rr * bb - rb * rb;
    const double i12 = rb * rg - rr * gb;
    const double i22 = rr * gg - rg * rg;
    const double det = rr * i00 + rg * i01 + rb * i02;
    return {(i00 * cr + i01 * cg + i02 * cb) / det, (i01 * cr + i11 * cg + i12 * cb) / det,
            (i02 * cr + i12 * cg + i22 * cb) / det};
}

}  // namespace

Plane Img::ResizeMap(const Plane& src, int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
    RequireCovers(src, sw, sh);
    if (sw <= 0 || sh <= 0) {
        throw ArgumentError("cannot resize an empty plane");
    }
    if (dw < 0 || dh < 0) {
        throw ArgumentError("negative target size");
    }
    const float sx = static_cast<float>(sw) / static_cast<float>(dw);
    const float sy = static_cast<float>(sh) / static_cast<float>(dh);
    // The two source columns and the weight of every target column, the same for every row.
    const auto udw = static_cast<size_t>(dw);
    std::vector<int32_t> left(udw), right(udw);
    std::vector<float> toRight(udw);
    for (size_t x = 0; x < udw; ++x) {
        // Pixel centres lie at x + 0.5, hence the half-pixel shifts. Going from 4 columns to 2,
        // target 0 maps to 0.5 * 2 - 0.5 = 0.5, midway between source columns 0 and 1. When
        // enlarging, the outer targets land outside the source, and the clamp makes them repeat
        // the edge value.
        const float u = std::clamp((static_cast<float>(x) + 0.5f) * sx - 0.5f, 0.0f, static_cast<float>(sw - 1));
        // The clamp has made u non-negative, so truncation equals floor; at the last column right
        // falls back onto left.
        left[x] = static_cast<int32_t>(u);
        right[x] = std::min(sw - 1, left[x] + 1);
        toRight[x] = u - static_cast<float>(left[x]);
    }
    Plane out(udw * dh);
    Par::Rows(dh, [&](int32_t from, int32_t to) {
        for (int32_t y = from; y < to; ++y) {
            const float v = std::clamp((static_cast<float>(y) + 0.5f) * sy - 0.5f, 0.0f, static_cast<float>(sh - 1));
            const int32_t y0 = static_cast<int32_t>(v);
            const int32_t y1 = std::min(sh - 1, y0 + 1);
            const float wy = v - static_cast<float>(y0);
            const float* top = src.data() + Index(0, y0, sw);
            const float* bottom = src.data() + Index(0, y1, sw);
            float* row = out.data() + Index(0, y, dw);
            for (size_t x = 0; x < udw; ++x) {
                const float wx = toRight[x];
                const float p00 = top[left[x]], p10 = top[right[x]];
                const float p01 = bottom[left[x]], p11 = bottom[right[x]];
                row[x] = (wx * p11 + (1 - wx) * p01) * wy + (1 - wy) * ((1 - wx) * p00 + wx * p10);
            }
        }
    });
    return out;
}

Plane Img::Downsample(const Plane& src, int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
    // Bilinear needs both axes to shrink by less than 1.5. One stronger axis is enough to send
    // both to the area average: 300 x 100 to 201 x 90 is bilinear, 300 x 100 to 200 x 90 is not.
    if (dw * 1.5 > sw && dh * 1.5 > sh) {
        return ResizeMap(src, sw, sh, dw, dh);
    }
    RequireCovers(src, sw, sh);
    if (dw <= 0 || dh <= 0) {
        return Plane{};
    }
    if (sw <= 0 || sh <= 0) {
        throw ArgumentError("cannot resize an empty plane");
    }
    const double sx = static_cast<double>(sw) / dw;
    const double sy = static_cast<double>(sh) / dh;
    // The covered source columns of every target column and their shares, the same for every row.
    const auto udw = static_cast<size_t>(dw);
    std::vector<int32_t> firstColumn(udw), columnCount(udw);
    std::vector<size_t> firstShare(udw);
    std::vector<double> shares;
    for (size_t x = 0; x < udw; ++x) {
        // Target column x covers the source interval from left to right, and each source column
        // counts by its overlap. From 3 columns to 2, target 0 covers 0..1.5 with shares 1 and
        // 0.5, target 1 covers 1.5..3 with shares 0.5 and 1.
        const double left = static_cast<double>(x) * sx, right = static_cast<double>(x + 1) * sx;
        const auto j0 = static_cast<int32_t>(left);
        // Rounding can push right slightly above sw, where ceil would name a column past the end
        // of the row.
        const int32_t j1 = std::min(static_cast<int32_t>(std::ceil(right)), sw);
        firstColumn[x] = j0;
        columnCount[x] = j1 - j0;
        // Targets may cover different numbers of columns, so the shares sit in one flat list and
        // each target remembers where its own begin.
        firstShare[x] = shares.size();
        for (int32_t j = j0; j < j1; ++j)
            shares.push_back(std::min(j + 1.0, right) - std::max(static_cast<double>(j), left));
    }
    Plane out(udw * static_cast<size_t>(dh));
    Par::Rows(dh, [&](int32_t from, int32_t to) {
        std::vector<double> rowSums(udw), columnWeights(udw);
        for (size_t x = 0; x < udw; ++x) {
            double total = 0;
            for (int32_t k = 0; k < columnCount[x]; ++k)
                total += shares[firstShare[x] + static_cast<size_t>(k)];
            columnWeights[x] = total;
        }
        // Rows are weighted like columns, but their overlaps are worked out on the fly, as each is
        // needed for one target row only.
        for (int32_t y = from; y < to; ++y) {
            const double top = y * sy, bottom = (y + 1) * sy;
            const int32_t i0 = static_cast<int32_t>(top);
            const int32_t i1 = std::min(static_cast<int32_t>(std::ceil(bottom)), sh);
            std::fill(rowSums.begin(), rowSums.end(), 0.0);
            double rowWeights = 0;
            for (int32_t i = i0; i < i1; ++i) {
                const double wy = std::min(i + 1.0, bottom) - std::max(static_cast<double>(i), top);
                rowWeights += wy;
                const float* row = src.data() + Index(0, i, sw);
                for (size_t x = 0; x < udw; ++x) {
                    const float* covered = row + firstColumn[x];
                    const double* share = shares.data() + firstShare[x];
                    double sum = 0;
                    for (int32_t k = 0; k < columnCount[x]; ++k)
                        sum += share[k] * covered[k];
                    rowSums[x] += wy * sum;
                }
            }
            float* target = out.data() + Index(0, y, dw);
            // Dividing by the weights actually summed, not by the nominal sx * sy, keeps a
            // constant plane constant despite rounding in the overlaps.
            for (size_t x = 0; x < udw; ++x)
                target[x] = static_cast<float>(rowSums[x] / (rowWeights * columnWeights[x]));
        }
    });
    return out;
}

Rgb Img::ResizeRgb(const Rgb& src, int32_t w, int32_t h) {
    Rgb out(w, h);
    out.R = Downsample(src.R, src.Width, src.Height, w, h);
    out.G = Downsample(src.G, src.Width, src.Height, w, h);
    out.B = Downsample(src.B, src.Width, src.Height, w, h);
    return out;
}

// Taking src by value lets the no-turn case hand it back without allocating new planes. That case
// returns before the plane checks.
Rgb Img::RotateQuarter(Rgb src, int32_t k) {
    const int32_t q = QuarterTurns(k);
    if (q == 0) {
        return src;
    }
    const int32_t W = src.Width, H = src.Height;
    RequireCovers(src.R, W, H);
    RequireCovers(src.G, W, H);
    RequireCovers(src.B, W, H);
    // Odd turns swap the sides, so a 4 x 3 image becomes 3 x 4; only q == 2 keeps them.
    Rgb out(q == 2 ? W : H, q == 2 ? H : W);
    for (int32_t y = 0; y < out.Height; ++y) {
        for (int32_t x = 0; x < out.Width; ++x) {
            // Walks the target and looks up the source pixel of each position, so every target
            // pixel is written exactly once.
            const auto [sx, sy] = QuarterTurnSource(q, x, y, W, H);
            const size_t from = Index(sx, sy, W), to = Index(x, y, out.Width);
            out.R[to] = src.R[from];
            out.G[to] = src.G[from];
            out.B[to] = src.B[from];
        }
    }
    return out;
}

Plane Img::Box(const Plane& src, int32_t w, int32_t h, int32_t r) {
    RequireCovers(src, w, h);
    if (r < 0) {
        throw ArgumentError("negative radius");
    }
    const auto uw = static_cast<size_t>(std::max(w, 0));
    Plane out(uw * static_cast<size_t>(std::max(h, 0)));
    WindowMeans<1>(
        w, h, r,
        [&](int32_t y, double* values) {
            const float* row = src.data() + static_cast<size_t>(y) * uw;
            for (size_t x = 0; x < uw; ++x)
                values[x] = row[x];
        },
        [&](int32_t y, const double* means) {
            float* row = out.data() + static_cast<size_t>(y) * uw;
            for (size_t x = 0; x < uw; ++x)
                row[x] = static_cast<float>(means[x]);
        });
    return out;
}

BoolMask Img::Dilate(const BoolMask& mask, int32_t w, int32_t h, int32_t r) {
    RequireCovers(mask, w, h);
    const size_t count = static_cast<size_t>(w) * h;
    Plane ones(count);
    for (size_t i = 0; i < count; ++i) {
        ones[i] = mask[i] ? 1.0f : 0.0f;
    }
    const Plane mean = Box(ones, w, h, r);
    // The window sum, not the mean, decides: with a large radius the mean of a
    // single set pixel becomes too small for any fixed threshold.
    BoolMask out(count);
    for (int64_t y = 0; y < h; ++y) {
        const double rows = static_cast<double>(ClippedSpan(y, r, h));
        for (int64_t x = 0; x < w; ++x) {
            const size_t i = Index(x, y, w);
            // Mean times window size gives back the number of set pixels, a whole number apart
            // from rounding, so 0.5 separates none from one. With r = 100 inside the image, one
            // set pixel has a mean of 1 / 40401, and the product returns to about 1.
            out[i] = mean[i] * rows * static_cast<double>(ClippedSpan(x, r, w)) > 0.5 ? 1 : 0;
        }
    }
    return out;
}

BoolMask Img::Erode(const BoolMask& mask, int32_t w, int32_t h, int32_t r) {
    RequireCovers(mask, w, h);
    const size_t count = static_cast<size_t>(w) * h;
    // A pixel survives unless an unset pixel lies in its window. Because the window is clipped,
    // the image border does not count as unset, and a fully set mask stays fully set.
    return Complement(Dilate(Complement(mask, count), w, h, r), count);
}

Plane Img::Trimap(const Plane& alpha, int32_t w, int32_t h, int32_t r) {
    RequireCovers(alpha, w, h);
    const size_t count = static_cast<size_t>(w) * h;
    // Shrinking the high-alpha area and growing the low-alpha one widens the unknown band by r on
    // both sides of an edge.
    const BoolMask sure = Erode(Threshold(alpha, count, 0.95f), w, h, r);
    const BoolMask maybe = Dilate(Threshold(alpha, count, 0.05f), w, h, r);
    Plane out(count);
    for (size_t i = 0; i < count; ++i) {
        // sure is tested first because sure pixels are in maybe as well. The 0.5 is a marker that
        // GuidedBand compares exactly.
        out[i] = sure[i] ? 1.0f : (maybe[i] ? 0.5f : 0.0f);
    }
    return out;
}

Plane Img::GuidedBand(const Rgb& guide, const Plane& alpha, const Plane& trimap, int32_t r, float eps,
                      const Plane* weight, float tau) {
    const int32_t w = guide.Width, h = guide.Height;
    RequireCovers(guide.R, w, h);
    RequireCovers(guide.G, w, h);
    RequireCovers(guide.B, w, h);
    RequireCovers(alpha, w, h);
    RequireCovers(trimap, w, h);
    if (weight != nullptr) {
        RequireCovers(*weight, w, h);
    }
    const Plane &R = guide.R, &G = guide.G, &B = guide.B;
    const auto uw = static_cast<size_t>(std::max(w, 0));
    const size_t count = uw * static_cast<size_t>(std::max(h, 0));

    // The local linear model alpha = a . rgb + bias of every window.
    Plane aR(count), aG(count), aB(count), bias(count), confidence(count);
    WindowMeans<13>(
        w, h, r,
        [&](int32_t y, double* v) {
            const size_t at = static_cast<size_t>(y) * uw;
            for (size_t x = 0; x < uw; ++x) {
                const float r0 = R[at + x], g0 = G[at + x], b0 = B[at + x], p0 = alpha[at + x];
                // Order matters to the reader of the means: 0-2 colour, 3 alpha, 4-6 colour times
                // alpha, 7-9 squares, 10-12 the products rg, rb, gb.
                const float row[13] = {r0,      g0,      b0,      p0,      r0 * p0, g0 * p0, b0 * p0,
                                       r0 * r0, g0 * g0, b0 * b0, r0 * g0, r0 * b0, g0 * b0};
                for (size_t k = 0; k < 13; ++k)
                    v[k * uw + x] = row[k];
            }
        },
        [&](int32_t y, const double* m) {
            const size_t at = static_cast<size_t>(y) * uw;
            auto mean = [&](size_t k, size_t x) { return m[k * uw + x]; };
            for (size_t x = 0; x < uw; ++x) {
                const size_t i = at + x;
                const double r0 = mean(0, x), g0 = mean(1, x), b0 = mean(2, x), p0 = mean(3, x);
                // Covariance is the mean of the product less the product of the means. If half the
                // window has red and alpha 0, the other half both 1, and green and blue are flat,
                // vrr = 0.5 - 0.25 = 0.25. With eps = 0.01 the red slope is 0.25 / 0.26, about
                // 0.96, and the bias about 0.02.
                const double vrr = mean(7, x) - r0 * r0, vgg = mean(8, x) - g0 * g0, vbb = mean(9, x) - b0 * b0;
                const double vrg = mean(10, x) - r0 * g0, vrb = mean(11, x) - r0 * b0, vgb = mean(12, x) - g0 * b0;
                const Coefficients a =
                    SolveSymmetric3(vrr + eps, vrg, vrb, vgg + eps, vgb, vbb + eps, mean(4, x) - r0 * p0,
                                    mean(5, x) - g0 * p0, mean(6, x) - b0 * p0);
                aR[i] = static_cast<float>(a.r);
                aG[i] = static_cast<float>(a.g);
                aB[i] = static_cast<float>(a.b);
                bias[i] = static_cast<float>(p0 - a.r * r0 - a.g * g0 - a.b * b0);
                // A flat patch with eps 0 has a singular matrix: no colour explains
                // alpha there, so the local mean of alpha is the estimate.
                if (!std::isfinite(aR[i]) || !std::isfinite(aG[i]) || !std::isfinite(aB[i]) ||
                    !std::isfinite(bias[i])) {
                    aR[i] = aG[i] = aB[i] = 0.0f;
                    bias[i] = static_cast<float>(p0);
                }
                // Windows with little colour variation say little about alpha. With tau = 0.02 a
                // total variance of 0.005 gives confidence 0.25; rounding below zero counts as 0,
                // and tau <= 0 turns the measure off.
                confidence[i] =
                    tau <= 0 ? 1.0f : static_cast<float>(std::min(1.0, std::max(0.0, vrr + vgg + vbb) / tau));
            }
        });

    // Every pixel of the band takes the mean model of the windows that hold it.
    Plane out(count);
    // This pass needs the first one finished, since it averages model rows up to r above and below
    // the current one.
    WindowMeans<4>(
        w, h, r,
        [&](int32_t y, double* v) {
            const size_t at = static_cast<size_t>(y) * uw;
            for (size_t x = 0; x < uw; ++x) {
                v[x] = aR[at + x];
                v[uw + x] = aG[at + x];
                v[2 * uw + x] = aB[at + x];
                v[3 * uw + x] = bias[at + x];
            }
        },
        [&](int32_t y, const double* m) {
            const size_t at = static_cast<size_t>(y) * uw;
            for (size_t x = 0; x < uw; ++x) {
                const size_t i = at + x;
                // Outside the band the result is the trimap's own 0 or 1, not the input alpha, so
                // nearly solid and nearly clear pixels become exact.
                if (trimap[i] != 0.5f) {
                    out[i] = trimap[i];
                    continue;
                }
                float q = std::clamp(static_cast<float>(m[x]) * R[i] + static_cast<float>(m[uw + x]) * G[i] +
                                         static_cast<float>(m[2 * uw + x]) * B[i] + static_cast<float>(m[3 * uw + x]),
                                     0.0f, 1.0f);
                // std::clamp lets NaN through, so the input alpha stands in for it here.
                if (std::isnan(q)) {
                    q = alpha[i];
                }
                const float blend = weight != nullptr ? confidence[i] * (*weight)[i] : confidence[i];
                // Low confidence or weight pulls the result back to the input: with blend 0.25,
                // alpha 0.4 and q 0.8 it is 0.3 + 0.2 = 0.5.
                out[i] = blend < 1.0f ? (1.0f - blend) * alpha[i] + blend * q : q;
            }
        });
    return out;
}

Plane Img::HeadWeight(int32_t w, int32_t h, float top, float size, float ramp) {
    if (w < 0 || h < 0) {
        throw ArgumentError("negative plane size");
    }
    const float start = top + 1.05f * size;
    // At least one row long, so a zero size or ramp cannot divide by zero. For top 100, size 200,
    // ramp 0.5 the fall starts at row 310 and lasts 100 rows, giving 0.5 at row 360.
    const float length = std::max(1.0f, size * ramp);
    return MapPixels(w, h, [&](size_t i) {
        // The integer division turns the flat index into its row; with w = 0 there are no pixels
        // and it never runs.
        const float y = static_cast<float>(i / static_cast<size_t>(w));
        return std::clamp(1.0f - (y - start) / length, 0.0f, 1.0f);
    });
}

FusionResult Img::BlurFusion(const Rgb& image, const Rgb& foreground, const Rgb& background, const Plane& alpha,
                             int32_t r) {
    const int32_t w = image.Width, h = image.Height;
    // All planes are measured against the image's size; the other two images' own Width and Height
    // are not consulted.
    for (const Rgb* rgb : {&image, &foreground, &background}) {
        RequireCovers(rgb->R, w, h);
        RequireCovers(rgb->G, w, h);
        RequireCovers(rgb->B, w, h);
    }
    RequireCovers(alpha, w, h);
    FusionResult result{Rgb(w, h), Rgb(w, h)};
    const auto uw = static_cast<size_t>(std::max(w, 0));
    const std::array<const Plane*, 3> I{&image.R, &image.G, &image.B};
    const std::array<const Plane*, 3> F{&foreground.R, &foreground.G, &foreground.B};
    const std::array<const Plane*, 3> Bg{&background.R, &background.G, &background.B};
    const std::array<Plane*, 3> newF{&result.Foreground.R, &result.Foreground.G, &result.Foreground.B};
    const std::array<Plane*, 3> newB{&result.Background.R, &result.Background.G, &result.Background.B};
    // Window means of alpha, of each foreground channel times alpha and of each
    // background channel times (1 - alpha), in one pass.
    WindowMeans<7>(
        w, h, r,
        [&](int32_t y, double* v) {
            const size_t at = static_cast<size_t>(y) * uw;
            for (size_t x = 0; x < uw; ++x) {
                const float a = alpha[at + x];
                v[x] = a;
                for (size_t c = 0; c < 3; ++c) {
                    // Weighting by alpha before averaging keeps background colour out of the
                    // foreground mean, and the reverse weight does the same for the background.
                    // Slot 0 holds alpha, 1-3 foreground, 4-6 background.
                    v[(1 + c) * uw + x] = (*F[c])[at + x] * a;
                    v[(4 + c) * uw + x] = (*Bg[c])[at + x] * (1.0f - a);
                }
            }
        },
        [&](int32_t y, const double* m) {
            const size_t at = static_cast<size_t>(y) * uw;
            for (size_t x = 0; x < uw; ++x) {
                const size_t i = at + x;
                const auto A = static_cast<float>(m[x]);
                const float a = alpha[i];
                for (size_t c = 0; c < 3; ++c) {
                    // Dividing by the mean weight makes fb and bb weighted averages; the small
                    // constant avoids 0 / 0 where a window is wholly clear or solid. The
                    // foreground then takes up the error of recompositing, scaled by alpha: with a
                    // = 0.5, fb = 0.8, bb = 0.2 and image 0.6, the composite is 0.5 and the result
                    // 0.8 + 0.5 * 0.1 = 0.85. The background stays the plain blurred estimate.
                    const float fb = static_cast<float>(m[(1 + c) * uw + x]) / (A + 0.00001f);
                    const float bb = static_cast<float>(m[(4 + c) * uw + x]) / (1.0f - A + 0.00001f);
                    (*newF[c])[i] = std::clamp(fb + a * ((*I[c])[i] - a * fb - (1.0f - a) * bb), 0.0f, 1.0f);
                    (*newB[c])[i] = bb;
                }
            }
        });
    return result;
}

}  // namespace velmaro::imaging
