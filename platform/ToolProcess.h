#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro::platform {

// What a finished command-line tool left behind.
struct ToolResult {
    std::string Output;  // standard output followed by standard error
    int ExitCode = 0;    // -1: killed at the time limit; -2: could not be started
    bool operator==(const ToolResult&) const = default;
};

// Runs a tool found on PATH with an argument list, never through a shell, in a
// process group of its own. At the time limit the whole group is killed and
// the result is ("zaman aşımı", -1); a tool that cannot be started gives the
// system's message and -2. A tool ended by a signal gives 128 + the signal.
ToolResult RunTool(const std::string& tool, const std::vector<std::string>& arguments, int limitMs);

// Starts a program by its path (no PATH search, no shell) with an argument
// list, in a session of its own with its folder as the working folder and the
// standard streams on /dev/null, and does not wait for it. Gives the process
// id; a start that fails raises the system's error (IoError kinds).
int StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// StartProgram without arguments, ignoring a failed start.
void StartDetached(const std::filesystem::path& program);

// Whether a process of this user whose command name is exactly `name` runs.
bool ProcessRunning(std::string_view name);

}  // namespace velmaro::platform
