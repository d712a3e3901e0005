/*
 * Chooses the application data folder and, in Create, makes it and limits its access.
 */
#include "archive/VelmaroPaths.h"

#include "platform/Environment.h"
#include "platform/FileOps.h"

namespace velmaro::archive {

std::filesystem::path VelmaroPaths::Dir() {
    auto home = platform::EnvironmentValue("VELMARO_HOME");
    if (home && !home->empty()) {
        return *home;
    }
    return platform::UserDataFolder() / "Velmaro";
}

std::filesystem::path VelmaroPaths::Create() {
    const std::filesystem::path folder = Dir();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // Runs whether or not the folder was just made, so an existing one is restricted too.
    platform::RestrictToOwner(folder);
    return folder;
}

}  // namespace velmaro::archive
