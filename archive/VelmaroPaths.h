#pragma once

#include <filesystem>

namespace velmaro::archive {

// Where the application data folder is.
struct VelmaroPaths {
    // VELMARO_HOME when it is set and not empty, else the user's data folder
    // plus "Velmaro". Read on every call; the folder is not created.
    static std::filesystem::path Dir();
    // Dir(), created when missing and kept for this user alone (0700): it
    // holds the job index with customers' names and phone numbers. A folder
    // left open to others by an earlier version is tightened. Gives the folder;
    // a folder that cannot be made or changed is left to the later steps.
    static std::filesystem::path Create();
};

}  // namespace velmaro::archive
