#pragma once

#include <cstdint>

#include "core/imaging/Bitmap.h"

namespace velmaro::imports {

// Turns and mirrors stored pixels so that an image with EXIF orientation 1..8
// comes out upright; orientations 5..8 swap width and height.
class Orientation {
public:
    static imaging::Bitmap MakeUpright(imaging::Bitmap stored, int32_t orientation);
};

}  // namespace velmaro::imports
