#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmaro::app {

// The main program's process-wide text log. It exists only when the command
// line names a file; without one every Write is dropped. Any thread may write;
// one lock keeps lines whole. Each line is "[" + the milliseconds since the log
// was first used, right-aligned in 7 characters + " ms] " + the text, ended by
// CR LF and flushed at once.
class Log {
public:
    // Nothing for none. Otherwise creates the file's folder, opens the file
    // (emptying an existing one) and makes it the log; file-system failures
    // are raised as IoError and leave the previous log in place.
    static void Open(const std::optional<std::filesystem::path>& path);
    // Never throws: the first failed write is reported once on the standard
    // error stream and later lines are still tried, since logging must not
    // turn into a failure of the code that logs.
    static void Write(std::string_view text) noexcept;

    static std::string FormatLine(int64_t elapsedMs, std::string_view text);
    // Closes the log (tests; the program keeps it open until it ends).
    static void Close() noexcept;
};

}  // namespace velmaro::app
