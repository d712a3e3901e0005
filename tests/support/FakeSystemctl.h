#pragma once

// A stand-in "systemctl" for the job mover's logon start: this machine has no
// user session manager. Needs FAKE_TOOL_BINARY, the built stand-in tool.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace velmaro::testing {

// A stand-in "systemctl" first on PATH and the user's config folder in a
// temporary folder. The stand-in logs its arguments and fails on request.
class FakeSystemctl {
public:
    FakeSystemctl() {
        std::filesystem::create_directories(temp_.Path() / "bin");
        std::filesystem::create_symlink(FAKE_TOOL_BINARY, temp_.Path() / "bin" / "systemctl");
        std::filesystem::copy_file(FAKE_TOOL_BINARY, Mover());
        oldPath_ = std::getenv("PATH") == nullptr ? "" : std::getenv("PATH");
        setenv("PATH", ((temp_.Path() / "bin").string() + ":" + oldPath_).c_str(), 1);
        setenv("XDG_CONFIG_HOME", (temp_.Path() / "config").c_str(), 1);
        setenv("FAKE_TOOL_LOG", Log().c_str(), 1);
    }
    ~FakeSystemctl() {
        setenv("PATH", oldPath_.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("FAKE_TOOL_LOG");
        unsetenv("FAKE_TOOL_FAIL");
    }
    void Fail(const std::string& words) const { setenv("FAKE_TOOL_FAIL", words.c_str(), 1); }
    std::filesystem::path Log() const { return temp_.Path() / "log"; }
    std::filesystem::path Mover() const { return temp_.Path() / "velmaro-mostrel"; }
    std::vector<std::string> Calls() const {
        std::vector<std::string> lines;
        std::ifstream in(Log());
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("--user")) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    const std::filesystem::path& Root() const { return temp_.Path(); }

private:
    TempDir temp_;
    std::string oldPath_;
};

}  // namespace velmaro::testing
