/*
 * Supplies the build's platform id and version from compile-time macros.
 */
#include "updates/UpdatePlatform.h"

namespace velmaro::updates {

std::string UpdatePlatform::CurrentRid() {
    return VELMARO_UPDATE_PLATFORM;
}

std::string UpdatePlatform::CurrentVersion() {
    return VersionOf(VELMARO_PROGRAM_VERSION);
}

std::string UpdatePlatform::VersionOf(std::string_view productVersion) {
    // Without a "+" the whole text stays; "1.4.0+abc" gives "1.4.0" and "+abc" gives "0.0.0".
    const std::string_view version = productVersion.substr(0, productVersion.find('+'));
    return version.empty() ? "0.0.0" : std::string(version);
}

}  // namespace velmaro::updates
