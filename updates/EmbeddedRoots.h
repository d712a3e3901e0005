#pragma once

#include "updates/TrustStore.h"

#include <string_view>

namespace velmaro::updates {

// The release key built into the program. Its public half is a build setting
// (VELMARO_RELEASE_PUBLIC_KEY, 43 base64url characters); the private half never
// enters the source tree.
class EmbeddedRoots {
public:
    static constexpr std::string_view ReleaseKid = "velmaro-release-1";

    // A fresh store holding the release key alone.
    static TrustStore CreateRelease();
};

}  // namespace velmaro::updates
