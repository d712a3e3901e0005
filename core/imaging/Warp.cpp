#include "core/imaging/Warp.h"

#include <algorithm>
#include <cmath>

#include "base/Rounding.h"
#include "core/imaging/Par.h"

namespace velmaro::imaging {

namespace {

// The pixels of a width x height image that bilinear samples at the output pixel
// centres through transform can blend, with one pixel more on every side for the
// rounding of the sample positions to float. An affine transform takes the output
// rectangle to a parallelogram, so the corners bound every sample; positions
// outside the image clamp to its edge pixels, which the clamped bounds keep.
RectI SampledArea(const Affine& transform, int32_t outputWidth, int32_t outputHeight, int32_t width, int32_t height) {
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const double i : {0.5, outputWidth - 0.5}) {
        for (const double j : {0.5, outputHeight - 0.5}) {
            const auto [x, y] = transform.Apply(i, j);
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    const RectI whole{0, 0, width, height};
    if (width <= 0 || height <= 0) return whole;
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom)) return whole;
    // The pixel a clamped sample position falls on; the first one less its margin,
    // the last one's neighbour and margin (+2) kept, exclusive (+1).
    auto pixel = [](double at, int32_t size) {
        return static_cast<int32_t>(std::floor(std::clamp(at - 0.5, 0.0, size - 1.0)));
    };
    return RectI{pixel(left, width) - 1, pixel(top, height) - 1, pixel(right, width) + 3, pixel(bottom, height) + 3}
        .Intersect(whole);
}

template <typename Sampled>
WarpResult Resample(const Sampled& sampled, const Affine& transform, int32_t width, int32_t height) {
    WarpResult result{Rgb(width, height), std::vector<float>(static_cast<size_t>(width) * height)};
    const double w = sampled.Width();
    const double h = sampled.Height();
    Par::Rows(height, [&](int32_t from, int32_t to) {
        std::vector<float> xs(static_cast<size_t>(width));
        std::vector<float> ys(static_cast<size_t>(width));
        for (int32_t j = from; j < to; ++j) {
            const size_t row = static_cast<size_t>(j) * width;
            for (int32_t i = 0; i < width; ++i) {
                const auto [sx, sy] = transform.Apply(i + 0.5, j + 0.5);
                xs[static_cast<size_t>(i)] = static_cast<float>(sx);
                ys[static_cast<size_t>(i)] = static_cast<float>(sy);
                result.Coverage[row + i] = (sx >= 0 && sx <= w && sy >= 0 && sy <= h) ? 1.0f : 0.0f;
            }
            sampled.Sample(SampleRow{xs, ys, &result.Image.R[row], &result.Image.G[row], &result.Image.B[row]});
        }
    });
    return result;
}

}  // namespace

WarpResult Warp::Apply(const SourceImage& src, const Affine& outputToSource, int32_t width, int32_t height) {
    const int32_t n = TruncateToInt32(std::floor(outputToSource.Scale()));
    if (n < 2) return Resample(src, outputToSource, width, height);
    // Only the blocks that the samples reach are reduced: a face crop of a large
    // frame then costs its own region, not the whole frame.
    const Affine transform = outputToSource.Then(Affine{1.0 / n, 0, 0, 0, 1.0 / n, 0});
    const RectI area = SampledArea(transform, width, height, src.Width() / n, src.Height() / n);
    return Resample(src.BoxReduceWindow(n, area), transform, width, height);
}

}  // namespace velmaro::imaging
