#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/imaging/Rgb.h"

namespace velmaro::imaging {

// Single float planes (row-major, index y * width + x) and masks (one byte per
// pixel, nonzero = set). Every operation checks that its planes cover width x height.
using Plane = std::vector<float>;
using BoolMask = std::vector<uint8_t>;

struct FusionResult {
    Rgb Foreground;
    Rgb Background;
};

// Resampling, the box mean and the filters built on it.
class Img {
public:
    // Centre-aligned bilinear resize.
    static Plane ResizeMap(const Plane& src, int32_t sw, int32_t sh, int32_t dw, int32_t dh);
    // Exact area average for shrinks of 1.5x and more, bilinear otherwise.
    static Plane Downsample(const Plane& src, int32_t sw, int32_t sh, int32_t dw, int32_t dh);
    static Rgb ResizeRgb(const Rgb& src, int32_t w, int32_t h);
    // k quarter turns clockwise; a multiple of 4 hands the image back untouched.
    static Rgb RotateQuarter(Rgb src, int32_t k);

    // Mean over the (2r+1) x (2r+1) window clipped to the image, O(1) per pixel.
    static Plane Box(const Plane& src, int32_t w, int32_t h, int32_t r);
    // A pixel is set when any pixel of its clipped window is set.
    static BoolMask Dilate(const BoolMask& mask, int32_t w, int32_t h, int32_t r);
    // A pixel stays set only when its whole clipped window is set.
    static BoolMask Erode(const BoolMask& mask, int32_t w, int32_t h, int32_t r);
    // 1 for sure foreground, 0.5 for the unknown band, 0 for background.
    static Plane Trimap(const Plane& alpha, int32_t w, int32_t h, int32_t r);
    // Colour guided filter of alpha, applied only inside the trimap's unknown band.
    static Plane GuidedBand(const Rgb& guide, const Plane& alpha, const Plane& trimap, int32_t r, float eps,
                            const Plane* weight, float tau);
    // Per-row weight: 1 down to top + 1.05 size, then falling to 0 over size * ramp rows.
    static Plane HeadWeight(int32_t w, int32_t h, float top, float size, float ramp);
    // Foreground and background colour estimation by blurring.
    static FusionResult BlurFusion(const Rgb& image, const Rgb& foreground, const Rgb& background, const Plane& alpha,
                                   int32_t r);
};

}  // namespace velmaro::imaging
