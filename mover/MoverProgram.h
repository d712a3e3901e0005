#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "archive/MoverSettings.h"

namespace velmaro::mover {

// The mover program: one pass ("--once"), a status query ("--status"), or
// the service loop with the status server beside it. Returns the exit code.
int RunProgram(const std::vector<std::string>& arguments);

// The settings as the mover takes them; an unreadable file is reported on
// standard error and the defaults apply.
archive::MoverOptions LoadOptions(const std::filesystem::path& dataFolder);

// The wait after a pass: 10 s after a success, then 4, 8, 16 … 256 and at
// most 300 s for 1 to 8 failures in a row.
int WaitSeconds(int failures);

}  // namespace velmaro::mover
