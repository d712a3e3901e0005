#pragma once

#include <cstdint>
#include <vector>

namespace velmaro::print {

// Baseline JPEG of an opaque raster whose pixels are 32-bit words 0xXXRRGGBB in
// native byte order (cairo's RGB24 and ARGB32 layouts), rows `stride` bytes apart.
struct JpegEncoder {
    static std::vector<uint8_t> EncodeXrgb(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                                           int32_t quality);
};

}  // namespace velmaro::print
