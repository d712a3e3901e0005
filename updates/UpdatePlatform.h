#pragma once

#include <string>
#include <string_view>

namespace velmaro::updates {

// What this build is, as the update manifests name it.
class UpdatePlatform {
public:
    // The platform id of this build (a build setting, "linux-x64" on 64-bit x86 Linux).
    static std::string CurrentRid();
    // The version text of this program, build metadata cut off.
    static std::string CurrentVersion();
    // A product version text cut before its first "+"; nothing at all gives "0.0.0".
    static std::string VersionOf(std::string_view productVersion);
};

}  // namespace velmaro::updates
