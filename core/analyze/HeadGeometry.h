#pragma once

#include <string>

#include "core/analyze/Landmarks.h"

namespace velmaro::analyze {

// Chin, crown and eye midpoint of a head in source pixels, the unit vector from
// chin towards crown and the chin-to-crown height along it.
struct HeadGeometry {
    double ChinX = 0;
    double ChinY = 0;
    double CrownX = 0;
    double CrownY = 0;
    double EyeMidX = 0;
    double EyeMidY = 0;
    double UpX = 0;
    double UpY = 0;
    double HeadHeightPx = 0;
    std::string CrownMode;

    bool operator==(const HeadGeometry&) const = default;

    // From the iris centres (468, 473), the chin (152) and the top of the forehead
    // (10), whose height above the chin is enlarged by 1.28 to reach the skull's top.
    static HeadGeometry FromMesh(const Landmarks& mesh);
};

}  // namespace velmaro::analyze
