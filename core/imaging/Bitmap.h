#pragma once

#include <cstdint>
#include <vector>

namespace velmaro::imaging {

// An 8-bit RGBA raster with straight (unpremultiplied) alpha and packed rows
// (Width x 4 bytes per row), as decoders deliver it and as it is written out.
struct Bitmap {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Pixels;

    bool operator==(const Bitmap&) const = default;
};

}  // namespace velmaro::imaging
