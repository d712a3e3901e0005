/*
 * Resamples an image region in two passes, first along the rows and then down the columns, so the
 * cost per pixel follows the sum of the two filter lengths and not their product. AxisTaps works
 * out the source positions and weights once per axis, and ResampleOverWhite applies them. Tap
 * positions may lie outside the image and are clamped only when pixels are read.
 */
#include "core/print/MitchellResampler.h"

#include <algorithm>
#include <cmath>

namespace velmaro::print {

namespace {

// Even function, zero from distance 2 on. The two cubics meet at 1 with the value 1/18, and the
// peak at 0 is 8/9. Between 1 and 2 the weights are negative, so results can overshoot and need
// clamping later.
double Mitchell(double x) {
    constexpr double B = 1.0 / 3.0;
    constexpr double C = 1.0 / 3.0;
    x = std::fabs(x);
    if (x < 1) {
        return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6;
    }
    if (x < 2) {
        return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6;
    }
    return 0;
}

// The source taps and normalised weights of every target pixel along one axis.
struct Taps {
    std::vector<int32_t> First;
    std::vector<int32_t> Count;
    std::vector<float> Weights;  // Count[i] weights per target pixel, at Offset[i]
    std::vector<std::size_t> Offset;
};

// Maps target pixel centres into the source. Shrinking 400 pixels to 100 gives step 4 and support
// 8; target pixel 0 has its centre at 2 and taps from -6 to 10. When enlarging, widen stays 1 and
// the filter keeps its natural width. targetSize must be positive.
Taps AxisTaps(double start, double length, int32_t targetSize) {
    Taps taps;
    const double step = length / targetSize;
    const double widen = std::max(1.0, step);
    const double support = 2 * widen;
    for (int32_t i = 0; i < targetSize; ++i) {
        const double centre = start + (i + 0.5) * step;
        const auto first = static_cast<int32_t>(std::floor(centre - support));
        const auto last = static_cast<int32_t>(std::ceil(centre + support));
        std::vector<double> weights;
        double sum = 0;
        for (int32_t s = first; s <= last; ++s) {
            const double w = Mitchell((s + 0.5 - centre) / widen);
            weights.push_back(w);
            sum += w;
        }
        taps.First.push_back(first);
        taps.Count.push_back(static_cast<int32_t>(weights.size()));
        taps.Offset.push_back(taps.Weights.size());
        // Dividing by the sum makes the weights add up to 1, so an even area keeps its brightness
        // wherever the centre falls between source pixels.
        for (double w : weights)
            taps.Weights.push_back(static_cast<float>(sum != 0 ? w / sum : 0));
    }
    return taps;
}

// Positions outside the image repeat the edge pixel. The size must be at least 1, as std::clamp
// requires ordered bounds.
int32_t Clamp(int32_t value, int32_t size) {
    return std::clamp(value, 0, size - 1);
}

}  // namespace

std::vector<float> MitchellResampler::ResampleOverWhite(const imaging::Bitmap& source, const SourceRect& region,
                                                        int32_t width, int32_t height) {
    const int32_t sw = source.Width;
    const int32_t sh = source.Height;
    const Taps across = AxisTaps(region.X, region.W, width);
    const Taps down = AxisTaps(region.Y, region.H, height);

    // Rows of the source that the vertical taps reach, resampled horizontally and
    // premultiplied, so transparent pixels add no colour.
    const int32_t rowFirst = Clamp(down.First.front(), sh);
    // Tap positions rise with the target row for a region of positive height, so the first and
    // last target rows bound the range. The buffer then holds just these rows, not the whole
    // source.
    const int32_t rowLast = Clamp(down.First.back() + down.Count.back() - 1, sh);
    const int32_t rows = rowLast - rowFirst + 1;
    std::vector<float> horizontal(static_cast<std::size_t>(rows) * width * 4);
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* row = source.Pixels.data() + static_cast<std::size_t>(rowFirst + r) * sw * 4;
        float* out = horizontal.data() + static_cast<std::size_t>(r) * width * 4;
        for (int32_t x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const float* w = across.Weights.data() + across.Offset[x];
            for (int32_t t = 0; t < across.Count[x]; ++t) {
                const uint8_t* p = row + static_cast<std::size_t>(Clamp(across.First[x] + t, sw)) * 4;
                const float alpha = p[3] / 255.0f;
                acc[0] += w[t] * p[0] / 255.0f * alpha;
                acc[1] += w[t] * p[1] / 255.0f * alpha;
                acc[2] += w[t] * p[2] / 255.0f * alpha;
                acc[3] += w[t] * alpha;
            }
            std::copy(acc, acc + 4, out + static_cast<std::size_t>(x) * 4);
        }
    }

    std::vector<float> result(static_cast<std::size_t>(width) * height * 3);
    for (int32_t y = 0; y < height; ++y) {
        const float* w = down.Weights.data() + down.Offset[y];
        for (int32_t x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int32_t t = 0; t < down.Count[y]; ++t) {
                // The buffer starts at rowFirst, so the clamped source row is shifted to a buffer
                // row.
                const int32_t r = Clamp(down.First[y] + t, sh) - rowFirst;
                const float* p = horizontal.data() + (static_cast<std::size_t>(r) * width + x) * 4;
                for (int c = 0; c < 4; ++c)
                    acc[c] += w[t] * p[c];
            }
            // The negative filter weights can push alpha slightly outside 0..1, which would
            // distort the share of white added below.
            const float alpha = std::clamp(acc[3], 0.0f, 1.0f);
            // White contributes 1 - alpha to each channel: a fully transparent pixel becomes 1,
            // and black at alpha 0.5 becomes 0.5.
            float* out = result.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            for (int c = 0; c < 3; ++c)
                out[c] = std::clamp(acc[c] + (1 - alpha), 0.0f, 1.0f);
        }
    }
    return result;
}

}  // namespace velmaro::print
