#pragma once

#include <span>

#include "core/import/DecodedBitmap.h"

namespace velmaro::imports {

// The first image of a TIFF file through libtiff, as stored (the Orientation
// tag is returned, not applied), in straight RGBA8.
class TiffCodec {
public:
    static DecodedBitmap Decode(std::span<const uint8_t> data);
};

}  // namespace velmaro::imports
