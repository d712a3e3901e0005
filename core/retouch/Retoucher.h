#pragma once

#include <cstdint>

#include "core/contracts/RetouchParams.h"
#include "core/imaging/Img.h"
#include "core/imaging/Landmarks.h"
#include "core/imaging/Rgb.h"

namespace velmaro::retouch {

// The studio look and the face work, sized by the distance between the iris
// centres of the mesh so that the result looks the same at any resolution. All
// operations change the sRGB-encoded image in place; a face whose iris distance is
// below 8 pixels is left alone. Stateless.
class Retoucher {
public:
    // Skin smoothing, eye, brow and lip sharpening and spot healing, on a copy of
    // the face region that is written back.
    static void Apply(imaging::Rgb& image, const imaging::Landmarks& mesh, const RetouchParams& params);
    // Contrast of the person, clarity outside the face, lifting of shadowed skin;
    // alpha is the matte of the same size.
    static void ApplyLook(imaging::Rgb& image, const imaging::Plane& alpha, const imaging::Landmarks& mesh,
                          const RetouchParams& params);

    // The face work on an image that is the face region itself.
    static void ApplyRoi(imaging::Rgb& image, const imaging::Landmarks& mesh, const RetouchParams& params);
    // Luma detail above 0.004 amplified under the mask, limited to 0.01 beyond the
    // 3 x 3 neighbourhood; the image border is never touched.
    static void SharpenLuma(imaging::Rgb& image, const imaging::Plane& mask, int32_t radius, double amount);
    // Self-guided low-frequency smoothing under the mask, 70 % of fine detail kept.
    static void SmoothLowFrequency(imaging::Rgb& image, const imaging::Plane& mask, int32_t radius, double strength);
    // The spot's disc filled from the ring around it (16 sectors), blended at the rim.
    static void HealSpot(imaging::Rgb& image, const SpotHeal& spot);
};

}  // namespace velmaro::retouch
