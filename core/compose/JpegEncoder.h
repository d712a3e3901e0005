#pragma once

#include <cstdint>
#include <vector>

#include "core/imaging/Bitmap.h"

namespace velmaro::compose {

// One baseline JPEG of an opaque RGBA bitmap (alpha ignored), 4:2:0, with a JFIF
// header that gives the print density in dots per inch.
class JpegEncoder {
public:
    static std::vector<uint8_t> Encode(const imaging::Bitmap& bitmap, int32_t dpi, int32_t quality);
};

}  // namespace velmaro::compose
