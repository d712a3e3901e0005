#pragma once

#include <filesystem>

namespace velmaro::archive {

// Where the application data folder is.
struct VelmaroPaths {
    // VELMARO_HOME when it is set and not empty, else the user's data folder
    // plus "Velmaro". Read on every call; the folder is not created.
    static std::filesystem::path Dir();
};

}  // namespace velmaro::archive
