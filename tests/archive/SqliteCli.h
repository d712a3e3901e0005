#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace velmaro::testing {

// Runs SQL through Debian's sqlite3 command-line tool, a second, independent
// reader and writer of the index file; returns what it prints.
inline std::string SqliteCli(const std::filesystem::path& db, const std::string& sql) {
    std::string command = "/usr/bin/sqlite3 '" + db.string() + "' \"" + sql + "\" 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("popen failed");
    std::string out;
    std::array<char, 4096> buffer{};
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    pclose(pipe);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

}  // namespace velmaro::testing
