#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmaro::updates {

// A release version "major.minor[.patch[.ignored]][-prerelease][+build]", with an
// optional leading lower-case "v".
struct SemVer {
    std::int32_t Major = 0;
    std::int32_t Minor = 0;
    std::int32_t Patch = 0;
    std::string PreRelease;

    static std::optional<SemVer> TryParse(std::string_view text);
    // -1, 0 or 1. A text that is no version sorts below every version; two such texts are equal.
    static int Compare(std::string_view a, std::string_view b);

    bool operator==(const SemVer&) const = default;
};

}  // namespace velmaro::updates
