#pragma once

#include <cstdint>

#include "core/contracts/Nullable.h"
#include "core/contracts/OrderedMap.h"

namespace velmaro {

// The shot-score configuration: weights per component, ramp parameters and caps.
struct ScoreConfig {
    int32_t ConfigVersion = 1;
    Nullable<OrderedMap<double>> Weights;
    Nullable<OrderedMap<double>> Params;
    Nullable<OrderedMap<double>> Caps;

    bool operator==(const ScoreConfig&) const = default;
};

}  // namespace velmaro
