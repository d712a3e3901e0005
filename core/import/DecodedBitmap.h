#pragma once

#include <cstdint>

#include "core/imaging/Bitmap.h"

namespace velmaro::imports {

// A decoded image with the EXIF orientation (1..8) that the file stores. The
// codecs hand back the pixels as stored, which the orientation says how to show;
// Importer::LoadBitmap hands them back already upright, the orientation kept as
// the file's record of how they were stored.
struct DecodedBitmap {
    imaging::Bitmap Image;
    int32_t Orientation = 1;

    bool operator==(const DecodedBitmap&) const = default;
};

}  // namespace velmaro::imports
