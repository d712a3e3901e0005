#pragma once

#include "core/import/DngTags.h"
#include "core/import/RawPixels.h"
#include "core/import/RawRenderInfo.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmaro::imports {

// The repeatable tone rendering of a RAW decode: exposure, the DNG gain table map
// and a tone curve (the file's profile curve when valid, else the built-in base
// curve) through a hue-preserving operator, in place on the 16-bit samples.
class RawRender {
public:
    using Lut = std::vector<float>;  // 4097 entries over 0..1

    // Exposures beyond this many EV either way are held at it: a factor of 2^24
    // already takes every 16-bit sample to white or black, and larger values
    // from a damaged file would overflow to infinity.
    static constexpr double MaxExposureEv = 24;

    static const std::vector<float>& BaseCurve();
    // 65536 entries: the linear light of each 16-bit sRGB-encoded sample.
    static const std::vector<float>& Lin16();
    static std::vector<float> BuildLin16();

    static Lut CurveLut(const std::vector<float>& points);
    static float Curve(const Lut& lut, float x);
    static void ToneRgb(const Lut& lut, float& r, float& g, float& b);
    static void Tone3(const Lut& lut, float& hi, float& mid, float& lo);

    // Renders image in place; orientation is LibRaw's flip code of the file.
    static RawRenderInfo Apply(RawPixels& image, const std::optional<DngRenderTags>& tags, int32_t orientation);
};

}  // namespace velmaro::imports
