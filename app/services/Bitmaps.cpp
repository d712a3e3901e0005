/*
 * Shrinks decoded sources and masters to 8-bit RGBA pictures that fit a window. FromSource and
 * FromMaster take a whole factor n from ReductionFactor, average n x n blocks and return the
 * picture with its scale; Thumb works out a rounded-up factor of its own and returns just the
 * bitmap. Where the averaging is done here, the output starts out with alpha 255 and the loops
 * write the three colour channels only. No state is kept between calls.
 */
#include "app/services/Bitmaps.h"

#include <algorithm>
#include <cmath>

#include "base/Errors.h"
#include "core/imaging/Par.h"

namespace velmaro::app {
namespace {

using imaging::Bitmap;

// The limit is a divisor in Thumb, and plus one in ReductionFactor, so 0 or -1 would end in a
// division by zero.
void CheckMaxSide(int32_t maxSide) {
    if (maxSide < 1) throw ArgumentError("en uzun kenar sınırı en az 1 piksel olmalı: " + std::to_string(maxSide));
}

Bitmap Opaque(int32_t width, int32_t height) {
    return {width, height, std::vector<uint8_t>(static_cast<std::size_t>(width) * height * 4, 255)};
}

// Counts pixels, not bytes, so callers multiply by their channel count. The cast comes before the
// product so that large images do not overflow 32 bits.
std::size_t At(int32_t x, int32_t y, int32_t width) {
    return (static_cast<std::size_t>(y) * width + x);
}

// Sums channel c of every pixel of the n x n block at (bx, by) through `sample`.
template <typename Sample>
void BlockMean(Bitmap& out, int32_t n, Sample sample) {
    const int64_t area = static_cast<int64_t>(n) * n;
    imaging::Par::Rows(out.Height, [&](int32_t from, int32_t to) {
        for (int32_t y = from; y < to; ++y) {
            for (int32_t x = 0; x < out.Width; ++x) {
                int64_t sums[3] = {0, 0, 0};
                for (int32_t dy = 0; dy < n; ++dy) {
                    for (int32_t dx = 0; dx < n; ++dx) {
                        for (int c = 0; c < 3; ++c)
                            sums[c] += sample(x * n + dx, y * n + dy, c);
                    }
                }
                uint8_t* pixel = out.Pixels.data() + At(x, y, out.Width) * 4;
                for (int c = 0; c < 3; ++c)
                    pixel[c] = static_cast<uint8_t>(sums[c] / area);
            }
        }
    });
}

}  // namespace

int32_t Bitmaps::ReductionFactor(int32_t width, int32_t height, int32_t maxSide) {
    CheckMaxSide(maxSide);
    const int64_t longest = std::max<int64_t>({width, height, 0});
    // For 4000 pixels and a limit of 1600 this is 4000 / 1601 + 1 = 3, giving 1333, while 2 would
    // still give 2000. A side of exactly 1600 gives 0 + 1, so it is not reduced.
    return static_cast<int32_t>(longest / (static_cast<int64_t>(maxSide) + 1) + 1);
}

DisplayImage Bitmaps::FromSource(const imaging::SourceImage& source, int32_t maxSide) {
    const int32_t n = ReductionFactor(source.Width(), source.Height(), maxSide);
    if (source.Rgba8()) {
        // The source's own box reduction is these very block means, made opaque.
        const imaging::SourceImage reduced = source.BoxReduce(n);
        return {Bitmap{reduced.Width(), reduced.Height(), *reduced.Rgba8()}, 1.0 / n};
    }
    // The division drops the columns and rows left over after the last whole block, so the
    // sampling never reads past the source.
    Bitmap out = Opaque(source.Width() / n, source.Height() / n);
    const int32_t width = source.Width();
    const auto& rgb = *source.Rgb16();
    BlockMean(out, n, [&](int32_t x, int32_t y, int c) { return rgb[At(x, y, width) * 3 + c] / 256; });
    // The scale is exactly 1/n, not the ratio of the two widths, which differs slightly when
    // leftover columns were dropped.
    return {std::move(out), 1.0 / n};
}

DisplayImage Bitmaps::FromMaster(const imaging::MasterImage& master, int32_t maxSide,
                                 const std::array<double, 3>& background) {
    const imaging::Rgb& colour = master.Rgb;
    const int32_t n = ReductionFactor(colour.Width, colour.Height, maxSide);
    Bitmap out = Opaque(colour.Width / n, colour.Height / n);
    const std::vector<float>* planes[3] = {&colour.R, &colour.G, &colour.B};
    const double area = static_cast<double>(n) * n;
    // The body writes only pixels of its own rows and keeps its sums local, so the row ranges do
    // not depend on one another.
    imaging::Par::Rows(out.Height, [&](int32_t from, int32_t to) {
        for (int32_t y = from; y < to; ++y) {
            for (int32_t x = 0; x < out.Width; ++x) {
                double sums[3] = {0, 0, 0};
                for (int32_t dy = 0; dy < n; ++dy) {
                    for (int32_t dx = 0; dx < n; ++dx) {
                        const std::size_t i = At(x * n + dx, y * n + dy, colour.Width);
                        const double a = master.Alpha[i];
                        for (int c = 0; c < 3; ++c)
                            sums[c] += a * (*planes[c])[i] + (1 - a) * background[static_cast<std::size_t>(c)];
                    }
                }
                uint8_t* pixel = out.Pixels.data() + At(x, y, out.Width) * 4;
                for (int c = 0; c < 3; ++c) {
                    // With alpha 0.25, colour 1 and background 0.5 the mean is 0.625, and 0.625 *
                    // 255 + 0.5 = 159.875 is stored as 159. The clamp must come before the cast,
                    // because converting a double outside the range of uint8_t is undefined.
                    const double value = std::clamp(sums[c] / area * 255 + 0.5, 0.0, 255.0);
                    pixel[c] = static_cast<uint8_t>(value);
                }
            }
        }
    });
    return {std::move(out), 1.0 / n};
}

Bitmap Bitmaps::FromRaster(const RasterView& raster) {
    return RasterConvert::ToStraightRgba(raster);
}

Bitmap Bitmaps::Thumb(const Bitmap& bitmap, int32_t maxSide) {
    CheckMaxSide(maxSide);
    RasterConvert::CheckCovers(RasterView::Of(bitmap), 4);
    const int32_t longest = std::max(bitmap.Width, bitmap.Height);
    // Rounds up: 1000 pixels with a limit of 240 give 1239 / 240 = 5, so 200 pixels remain. An
    // empty bitmap would give 0, hence the lower bound of 1.
    const int32_t f = std::max(1, static_cast<int32_t>((static_cast<int64_t>(longest) + maxSide - 1) / maxSide));
    Bitmap out = Opaque(std::max(1, bitmap.Width / f), std::max(1, bitmap.Height / f));
    // An empty source leaves nothing to average and count would be 0 below, so the white, opaque
    // output is returned as it is.
    if (bitmap.Width == 0 || bitmap.Height == 0) return out;
    for (int32_t y = 0; y < out.Height; ++y) {
        // The cut takes effect where a side shorter than f was raised to one pixel: 3 rows with f
        // = 5 give one output row averaged over those 3.
        const int32_t rowEnd = std::min(bitmap.Height, (y + 1) * f);
        for (int32_t x = 0; x < out.Width; ++x) {
            const int32_t columnEnd = std::min(bitmap.Width, (x + 1) * f);
            int64_t sums[3] = {0, 0, 0};
            int64_t count = 0;
            for (int32_t sy = y * f; sy < rowEnd; ++sy) {
                for (int32_t sx = x * f; sx < columnEnd; ++sx) {
                    const uint8_t* pixel = bitmap.Pixels.data() + At(sx, sy, bitmap.Width) * 4;
                    for (int c = 0; c < 3; ++c)
                        sums[c] += pixel[c];
                    ++count;
                }
            }
            uint8_t* target = out.Pixels.data() + At(x, y, out.Width) * 4;
            for (int c = 0; c < 3; ++c)
                target[c] = static_cast<uint8_t>(sums[c] / count);
        }
    }
    return out;
}

}  // namespace velmaro::app
