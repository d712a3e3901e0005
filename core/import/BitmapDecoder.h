#pragma once

#include <span>

#include "core/import/DecodedBitmap.h"

namespace velmaro::imports {

// Picks the codec by the file's leading bytes, not its name, so a mislabelled
// file still decodes. Unknown content fails with an invalid-data error.
class BitmapDecoder {
public:
    static DecodedBitmap Decode(std::span<const uint8_t> data);
};

}  // namespace velmaro::imports
