#pragma once

#include <cstdint>
#include <string_view>

#include "core/contracts/EmbeddedResources.h"
#include "core/contracts/Nullable.h"
#include "core/contracts/OrderedMap.h"

namespace velmaro {

// The shot-score configuration: weights per component, ramp parameters and caps.
// Not changed once loaded.
struct ScoreConfig {
    int32_t ConfigVersion = 1;
    Nullable<OrderedMap<double>> Weights;
    Nullable<OrderedMap<double>> Params;
    Nullable<OrderedMap<double>> Caps;

    bool operator==(const ScoreConfig&) const = default;

    // The compiled-in configuration, loaded on first use and kept for the life of
    // the process. Safe to call from several threads; a failed load is not kept, so
    // the next call tries again.
    static const ScoreConfig& Default();
    static ScoreConfig LoadEmbedded(const ResourceLookup& resources = EmbeddedResources::Find);

    // The parameter under key; NotFoundError "puan parametresi yok: <key>" without one.
    double P(std::string_view key) const;
};

}  // namespace velmaro
