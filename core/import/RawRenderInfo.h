#pragma once

#include <string>

namespace velmaro::imports {

// What a RAW rendering applied; it travels with the import result into the recipe.
struct RawRenderInfo {
    double ExposureEv = 0;                   // rounded to 3 decimals
    std::string ToneCurve = "velmaro-base";  // or "dng-profile"
    bool GainTableMap = false;

    bool operator==(const RawRenderInfo&) const = default;
};

std::string ToText(const RawRenderInfo& info);

}  // namespace velmaro::imports
