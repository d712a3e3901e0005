#pragma once

#include <array>
#include <optional>
#include <vector>

#include "core/contracts/DevelopParams.h"
#include "core/develop/DevelopOptions.h"
#include "core/imaging/Img.h"
#include "core/imaging/Landmarks.h"
#include "core/imaging/Rgb.h"

namespace velmaro::develop {

// Automatic development: a neutral backdrop and a face in its lightness band,
// worked out on linear light. Stateless; Apply runs its rows on Par.
class Developer {
public:
    // Measures white balance and exposure of the image (sRGB-encoded planes) from
    // its backdrop and the face of the mesh (image pixels). A coverage value below
    // 1 marks a pixel outside the source photo. The image is not changed.
    // Negative limits in the options fail with an argument error.
    static DevelopParams Estimate(const imaging::Rgb& image, const imaging::Landmarks& mesh,
                                  const imaging::Plane* coverage = nullptr,
                                  const std::optional<DevelopOptions>& options = std::nullopt);

    // Gains, exposure and tone of the parameters, in place.
    static void Apply(imaging::Rgb& image, const DevelopParams& params);

    // The face L* expected after the automatic exposure of the develop step, so
    // that the shot score can judge lightness as the finished photo will show it.
    // NaN, or options with automatic exposure off, give the input back.
    static double PredictFaceLstar(double faceLstar, const std::optional<DevelopOptions>& options = std::nullopt);

    // The L* that automatic exposure aims at for a face of this L*.
    static double ExposureTarget(double faceLstar, const DevelopOptions& options);

    // Per-channel tone of an encoded value: contrast S-curve blend c, highlights
    // above the shoulder s compressed so that the encoded white point wt maps to 1;
    // the result is clamped to 0..1.
    static float Tone(float v, float shoulder, float contrast, float whitePoint);

    // Sorts the values in place and returns the element at count / 2; the list
    // must not be empty (an argument error).
    static float Median(std::vector<float>& values);
    // Rec. 709 luma of linear R, G, B.
    static float Luma(const std::array<float, 3>& rgb);
    // (max - min) / max, or 0 when max <= 0.
    static float Chroma(const std::array<float, 3>& rgb);
};

}  // namespace velmaro::develop
