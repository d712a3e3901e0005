#pragma once

#include <cstdint>
#include <vector>

#include "core/imaging/Bitmap.h"

namespace velmaro::print {

// A region of a source raster in pixel units; fractions are allowed.
struct SourceRect {
    double X = 0;
    double Y = 0;
    double W = 0;
    double H = 0;
};

// Separable cubic resampling with the Mitchell-Netravali filter (B = C = 1/3).
// When shrinking, the filter is widened by the scale factor so that detail finer
// than the target pixels averages out instead of aliasing.
struct MitchellResampler {
    // The region of an RGBA raster (straight alpha) resampled to width x height and
    // laid over white: premultiplied colour in 0..1 per channel, rows of RGB.
    static std::vector<float> ResampleOverWhite(const imaging::Bitmap& source, const SourceRect& region, int32_t width,
                                                int32_t height);
};

}  // namespace velmaro::print
