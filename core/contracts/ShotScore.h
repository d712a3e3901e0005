#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/contracts/Nullable.h"

namespace velmaro {

// One scored aspect of a frame.
struct ScoreComponent {
    Nullable<std::string> Id;
    Nullable<std::string> Name;  // Turkish display name
    double Score = 0;            // 0..100, one decimal
    double Weight = 0;
    Nullable<std::string> Value;        // measured values as a short text
    std::optional<std::string> Reason;  // only for a warning or failure

    bool operator==(const ScoreComponent&) const = default;
};

// The score of one frame.
struct ShotScore {
    double Total = 0;     // after the caps
    double Uncapped = 0;  // weighted mean before the caps
    Nullable<std::vector<ScoreComponent>> Components;
    Nullable<std::vector<std::string>> Reasons;
    Nullable<std::vector<std::string>> Caps;  // ids of the caps applied

    // The reasons joined with ", ", or "uygun" when there are none (a list read as
    // null counts as empty).
    std::string Summary() const;

    bool operator==(const ShotScore&) const = default;
};

}  // namespace velmaro
