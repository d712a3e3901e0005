#pragma once

#include <span>

#include "core/import/DecodedBitmap.h"

namespace velmaro::imports {

// Uncompressed Windows bitmaps: 1, 4 and 8 bits with a palette, 16 and 32 bits
// with or without bit fields, and 24 bits. Compressed variants are refused.
class BmpCodec {
public:
    static DecodedBitmap Decode(std::span<const uint8_t> data);
};

}  // namespace velmaro::imports
