#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/imaging/Img.h"
#include "core/imaging/Rgb.h"

namespace velmaro::matte {

// The matte of one image, at the size of the image passed in.
struct MatteResult {
    imaging::Plane Alpha;                                   // 0 = backdrop, 1 = person
    imaging::Rgb Foreground{0, 0};                          // the person's own colours
    std::string Mode;                                       // "default", "default+sac", "default+sac(auto)", "hassas"
    std::vector<std::string> Models;                        // model ids, in order of use
    std::vector<std::pair<std::string, double>> TimingsMs;  // per stage, in order
    int32_t RefineWidth = 0;
    int32_t RefineHeight = 0;
    int32_t VitTiles = 0;
    int64_t VitPixels = 0;
    double HairFrizz = 0;  // 2 decimals; NaN in the precise mode
    bool HairPlusAuto = false;
};

}  // namespace velmaro::matte
