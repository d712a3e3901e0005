#pragma once

#include <array>
#include <cstdint>

#include "app/services/RasterView.h"
#include "core/imaging/Bitmap.h"
#include "core/imaging/MasterImage.h"
#include "core/imaging/SourceImage.h"

namespace velmaro::app {

// A bitmap for the windows with the scale at which it shows its source.
struct DisplayImage {
    imaging::Bitmap Bitmap;
    double Scale = 1;  // 1 / the reduction factor

    bool operator==(const DisplayImage&) const = default;
};

// The system's images as display bitmaps (8-bit RGBA, straight alpha, packed
// rows, shown at 96 dpi). Reductions use a whole factor and a plain box mean,
// so they are fast and exact on whole blocks.
struct Bitmaps {
    static constexpr double DisplayDpi = 96;

    // The smallest whole factor n with floor(longest side / n) <= maxSide.
    static int32_t ReductionFactor(int32_t width, int32_t height, int32_t maxSide);

    // Each output pixel is the integer mean of an n x n source block (16-bit
    // samples divided by 256 first); alpha is dropped and the result opaque.
    static DisplayImage FromSource(const imaging::SourceImage& source, int32_t maxSide);
    // The master flattened on a background colour (0..1 per channel): per
    // block the mean of a*c + (1 - a)*b, times 255 plus 0.5, clamped, truncated.
    static DisplayImage FromMaster(const imaging::MasterImage& master, int32_t maxSide,
                                   const std::array<double, 3>& background);
    // A raster of the drawing library as a display bitmap of the same size;
    // a raster that cannot be converted is an error.
    static imaging::Bitmap FromRaster(const RasterView& raster);
    // A reduced opaque copy whose longest side is about maxSide: factor
    // ceil(longest / maxSide), at least one pixel each way; blocks at the edge
    // are cut to the source and averaged over the pixels they hold.
    static imaging::Bitmap Thumb(const imaging::Bitmap& bitmap, int32_t maxSide);
};

}  // namespace velmaro::app
