#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace velmaro {

// Finds a document compiled into the program by its resource name; nothing when
// there is no such document. Loaders take one of these so tests can hand in others.
using ResourceLookup = std::function<std::optional<std::string_view>(std::string_view name)>;

// The documents compiled into the contracts library:
//   "Velmaro.Core.Analyze.scoring.json"  shot-score configuration
//   "Velmaro.Core.Models.models.json"    model manifest
// The photo specifications are compiled into their own library (SpecDb::FindEmbedded).
class EmbeddedResources {
public:
    static std::optional<std::string_view> Find(std::string_view name);
};

}  // namespace velmaro
