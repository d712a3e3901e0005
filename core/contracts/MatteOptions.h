#pragma once

#include <cstdint>

namespace velmaro {

// Written as its number; a number that names no member is kept as it is.
enum class MatteMode : int32_t {
    Default = 0,
    Hassas = 1,
};

// The matting options of one processed photo.
struct MatteOptions {
    MatteMode Mode = MatteMode::Default;
    bool HairPlus = false;
    int32_t RefineMaxSide = 1600;
    float BandFrac = 0.015f;
    float GfEps = 0.0001f;
    float GfContrastTau = 0.002f;
    int32_t HairPlusMaxSide = 1200;
    int32_t HairPlusCell = 32;
    float HairPlusCellTv = 0.7f;
    float HairPlusMinMass = 6;
    int32_t HairPlusMargin = 32;
    int32_t HairPlusTile = 640;
    int32_t HairPlusMaxTiles = 3;
    int64_t HairPlusMaxPixels = 409600;
    int32_t HairPlusMinSide = 900;
    bool HairPlusAuto = true;
    float HairPlusAutoFrizz = 10;

    bool operator==(const MatteOptions& other) const;
};

}  // namespace velmaro
