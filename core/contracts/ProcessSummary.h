/*
 * Plain data record of one photo's run, whose Nullable members read as empty when a document sets
 * them to null.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/contracts/Nullable.h"
#include "core/contracts/OrderedMap.h"

namespace velmaro {

// Summary of one processed photo.
struct ProcessSummary {
    Nullable<std::string> Input;
    Nullable<std::string> Status;  // "ok" or "no-face"
    std::optional<std::string> Error;
    Nullable<std::string> Format;
    Nullable<std::vector<int32_t>> SourcePx;  // width, height
    std::optional<std::string> Gate;
    double HeadPx = 0;
    Nullable<std::vector<int32_t>> MasterPx;  // width, height
    Nullable<OrderedMap<std::string>> Compliance;
    Nullable<std::vector<std::string>> Outputs;
    double ShotScore = 0;
    Nullable<std::string> ShotReasons;
    Nullable<OrderedMap<double>> TimingsMs;
    double TotalMs = 0;

    // Doubles compare with plain == here, so a NaN score makes a summary unequal even to itself,
    // unlike records compared through SameMembers.
    bool operator==(const ProcessSummary&) const = default;
};

}  // namespace velmaro
