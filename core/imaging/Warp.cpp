#include "core/imaging/Warp.h"

#include <cmath>

#include "base/Rounding.h"
#include "core/imaging/Par.h"

namespace velmaro::imaging {

WarpResult Warp::Apply(const SourceImage& src, const Affine& outputToSource, int32_t width, int32_t height) {
    const int32_t n = TruncateToInt32(std::floor(outputToSource.Scale()));
    const SourceImage sampled = n >= 2 ? src.BoxReduce(n) : src;
    const Affine transform = n >= 2 ? outputToSource.Then(Affine{1.0 / n, 0, 0, 0, 1.0 / n, 0}) : outputToSource;

    WarpResult result{Rgb(width, height), std::vector<float>(static_cast<size_t>(width) * height)};
    const double w = sampled.Width();
    const double h = sampled.Height();
    Par::Rows(height, [&](int32_t from, int32_t to) {
        for (int32_t j = from; j < to; ++j) {
            for (int32_t i = 0; i < width; ++i) {
                const auto [sx, sy] = transform.Apply(i + 0.5, j + 0.5);
                const auto rgb = sampled.Sample(static_cast<float>(sx), static_cast<float>(sy));
                const size_t k = static_cast<size_t>(j) * width + i;
                result.Image.R[k] = rgb[0];
                result.Image.G[k] = rgb[1];
                result.Image.B[k] = rgb[2];
                result.Coverage[k] = (sx >= 0 && sx <= w && sy >= 0 && sy <= h) ? 1.0f : 0.0f;
            }
        }
    });
    return result;
}

}  // namespace velmaro::imaging
