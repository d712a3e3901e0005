#include "archive/VelmaroPaths.h"

#include "platform/Environment.h"

namespace velmaro::archive {

std::filesystem::path VelmaroPaths::Dir() {
    auto home = platform::EnvironmentValue("VELMARO_HOME");
    if (home && !home->empty()) {
        return *home;
    }
    return platform::UserDataFolder() / "Velmaro";
}

}  // namespace velmaro::archive
