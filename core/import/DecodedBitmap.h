#pragma once

#include <cstdint>

#include "core/imaging/Bitmap.h"

namespace velmaro::import {

// Pixels as stored in the file, with the EXIF orientation (1..8) that says how
// they are meant to be shown.
struct DecodedBitmap {
    imaging::Bitmap Image;
    int32_t Orientation = 1;

    bool operator==(const DecodedBitmap&) const = default;
};

}  // namespace velmaro::import
