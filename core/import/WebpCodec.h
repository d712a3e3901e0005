#pragma once

#include <span>

#include "core/import/DecodedBitmap.h"

namespace velmaro::imports {

// A still WebP through libwebp to straight RGBA8; orientation from its EXIF chunk.
class WebpCodec {
public:
    static DecodedBitmap Decode(std::span<const uint8_t> data);
};

}  // namespace velmaro::imports
