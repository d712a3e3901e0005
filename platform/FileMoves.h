#pragma once

#include <filesystem>

namespace velmaro::platform {

// Moves a file or folder within one file system; fails (IoError, through ThrowSystemError) when the target
// already exists, also an empty folder, instead of replacing it.
void MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace velmaro::platform
