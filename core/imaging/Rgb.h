#pragma once

#include <cstdint>
#include <vector>

#include "core/imaging/Bitmap.h"

namespace velmaro::imaging {

// The working image: three float planes of sRGB-encoded values, row-major
// (index y * Width + x). Values are never clamped here; only B8 clamps.
class Rgb {
public:
    Rgb(int32_t width, int32_t height);

    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<float> R;
    std::vector<float> G;
    std::vector<float> B;

    // Opaque 8-bit copy, each channel through B8.
    Bitmap ToBitmap() const;

    // x * 255 + 0.5 in float32, truncated with saturation, clamped to 0..255.
    static uint8_t B8(float x);
};

}  // namespace velmaro::imaging
