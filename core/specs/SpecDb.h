#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/contracts/EmbeddedResources.h"
#include "core/specs/SpecFile.h"

namespace velmaro {

// The read-only set of photo specifications the whole system works against. Lookups
// scan the document's lists in order; nothing changes after loading, so any number
// of threads may look up at once.
class SpecDb {
public:
    explicit SpecDb(SpecFile file) : file_(std::move(file)) {}

    // The documents compiled into the specifications library by resource name:
    // "Velmaro.Core.Specs.specs.json"; nothing for any other name.
    static std::optional<std::string_view> FindEmbedded(std::string_view name);
    // Reads "Velmaro.Core.Specs.specs.json" from the compiled-in documents (or from
    // the given lookup).
    static SpecDb LoadEmbedded(const ResourceLookup& resources = FindEmbedded);

    const SpecFile& File() const { return file_; }

    // The photo specification of a preset id or specification id, compared without
    // regard to ASCII letter case; a preset id wins over a photo-specification id.
    // Nullptr when there is none.
    const PhotoSpec* TryGet(std::string_view id) const;
    // As TryGet, but a missing spec is a not-found error listing every known id.
    const PhotoSpec& Get(std::string_view id) const;
    // The id a spec is shown under: the first preset that covers it or has that id
    // (exact comparison), else the id itself.
    std::string DisplayId(std::string_view specId) const;

private:
    SpecFile file_;
};

}  // namespace velmaro
