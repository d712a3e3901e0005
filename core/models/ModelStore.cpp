/*
 * Picks the folder that holds the model files and joins a manifest entry's file name to it.
 */
#include "core/models/ModelStore.h"

#include "platform/Environment.h"
#include "platform/NativeLibrary.h"

namespace velmaro::models {

std::filesystem::path ModelStore::DefaultDirectory() {
    if (auto given = platform::EnvironmentValue("VELMARO_MODELS"); given && !given->empty()) return *given;
    // With an error code the check does not throw: a folder that cannot be examined counts as
    // absent, and the choice falls through to the home folder.
    std::error_code ignored;
    const std::filesystem::path besideProgram = platform::NativeLibrary::ProgramFolder() / "models";
    if (std::filesystem::is_directory(besideProgram, ignored)) return besideProgram;
    return platform::UserProfileFolder() / "lab-data" / "velmaro" / "models";
}

std::filesystem::path ModelStore::PathOf(std::string_view id) const {
    // The manifest's paths use '/', which is also this platform's separator.
    return Directory / static_cast<const std::string&>(Manifest.Get(id).File);
}

}  // namespace velmaro::models
