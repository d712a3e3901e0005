#pragma once

#include <span>

#include "core/import/DecodedBitmap.h"

namespace velmaro::imports {

// PNG through libpng to straight RGBA8 (16-bit samples scaled, palettes and
// grey expanded), with no gamma or profile conversion; orientation from eXIf.
class PngCodec {
public:
    static DecodedBitmap Decode(std::span<const uint8_t> data);
};

}  // namespace velmaro::imports
