#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/DateTimeOffset.h"

namespace velmaro::archive {

// The name of an archive, kept in ".velmaro-arsiv" of its base folder.
struct ArchiveIdentity {
    std::optional<std::string> Id = std::nullopt;  // random GUID, 36-character lower-case form
    std::string Studio;
    DateTimeOffset Created;
    std::string CreatedBy;

    bool operator==(const ArchiveIdentity&) const = default;
};

// The JSON layout of the identity file.
struct ArchiveIdentityFormat {
    static std::string ToJsonBytes(const ArchiveIdentity& identity);
    // Nothing for anything that is not a readable identity.
    static std::optional<ArchiveIdentity> Parse(std::string_view bytes);
};

}  // namespace velmaro::archive
