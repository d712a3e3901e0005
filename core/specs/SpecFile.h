#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/contracts/Nullable.h"
#include "core/contracts/OrderedMap.h"
#include "core/specs/PhotoSpec.h"

namespace velmaro {

// An alias under which one photo specification is offered, and the specifications it
// stands for in displays.
struct SpecPreset {
    Nullable<std::string> Id;
    std::optional<OrderedMap<std::string>> Names;
    Nullable<std::string> Spec;
    Nullable<std::vector<std::string>> Covers;
    std::optional<std::string> Note;

    bool operator==(const SpecPreset&) const = default;
};

// The photo-specification document.
struct SpecFile {
    int32_t SchemaVersion = 0;
    std::optional<std::string> Generated;
    std::optional<std::string> Note;
    Nullable<std::vector<SpecPreset>> Presets;
    Nullable<std::vector<PhotoSpec>> Specs;

    bool operator==(const SpecFile&) const = default;
};

}  // namespace velmaro
