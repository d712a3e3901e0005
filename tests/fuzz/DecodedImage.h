#pragma once

// What every image decoder of the importer promises for a file it accepts: a
// raster whose RGBA pixels fill exactly its size, and an orientation of 1..8.

#include <cstddef>

#include "core/import/DecodedBitmap.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {

inline void CheckDecoded(const imports::DecodedBitmap& decoded) {
    const imaging::Bitmap& image = decoded.Image;
    FUZZ_CHECK(image.Width > 0 && image.Height > 0);
    FUZZ_CHECK(image.Pixels.size() ==
               static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height) * 4);
    FUZZ_CHECK(decoded.Orientation >= 1 && decoded.Orientation <= 8);
}

}  // namespace velmaro::fuzz
