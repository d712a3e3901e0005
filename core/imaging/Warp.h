#pragma once

#include <cstdint>
#include <vector>

#include "core/imaging/Affine.h"
#include "core/imaging/Rgb.h"
#include "core/imaging/SourceImage.h"

namespace velmaro::imaging {

struct WarpResult {
    Rgb Image;
    // 1 where the output pixel maps inside the source, else 0.
    std::vector<float> Coverage;
};

// Resamples a source through a transform that maps output pixel coordinates to
// source pixel coordinates. Strong reductions average first, so they do not alias.
class Warp {
public:
    static WarpResult Apply(const SourceImage& src, const Affine& outputToSource, int32_t width, int32_t height);
};

}  // namespace velmaro::imaging
