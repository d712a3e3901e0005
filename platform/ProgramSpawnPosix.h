#pragma once

// The detached start shared by the process starters of this folder.

#include <filesystem>
#include <string>
#include <vector>

namespace velmaro::platform::posix {

// Starts the program at `path` with `argv` (its first element included), never
// through a shell, in a session of its own with the standard streams on
// /dev/null and `workingFolder` as working folder (the caller's when empty),
// and reaps it in the background. `keepOpen` (when not negative) is a
// descriptor the program receives under the same number. Gives the process
// id; a start that fails raises the system's error.
int SpawnDetached(const std::string& path, std::vector<std::string> argv, const std::filesystem::path& workingFolder,
                  int keepOpen = -1);

}  // namespace velmaro::platform::posix
