#pragma once

#include "core/imaging/Img.h"
#include "core/imaging/Rgb.h"

namespace velmaro::imaging {

// The processed person at master resolution: colour with a straight (not
// premultiplied) alpha plane of the same size.
class MasterImage {
public:
    // Takes over both without copying; an alpha plane of any other length than
    // width x height fails with "alpha size".
    MasterImage(imaging::Rgb colour, Plane alpha);

    imaging::Rgb Rgb;
    Plane Alpha;
};

}  // namespace velmaro::imaging
