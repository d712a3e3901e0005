#pragma once

#include <optional>

#include "core/develop/DevelopOptions.h"

namespace velmaro::develop {

class Developer {
public:
    // The face L* expected after the automatic exposure of the develop step, so
    // that the shot score can judge lightness as the finished photo will show it.
    // NaN, or options with automatic exposure off, give the input back.
    static double PredictFaceLstar(double faceLstar, const std::optional<DevelopOptions>& options = std::nullopt);

    // The L* that automatic exposure aims at for a face of this L*.
    static double ExposureTarget(double faceLstar, const DevelopOptions& options);
};

}  // namespace velmaro::develop
