/*
 * Gives a test its own user, with home, configuration and data folders inside a temporary folder.
 * The fixture points the environment variables there before the test body runs, and their old
 * values return when it is destroyed. The file helpers work on raw bytes, so tests can compare
 * line ends exactly.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace velmaro::app::testing {

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The value is copied before setenv, which may invalidate the pointer. If the variable was
        // unset, saved_ stays empty.
        if (const char* old = std::getenv(name)) saved_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // An unset variable is removed again rather than left as an empty string, which programs can
    // tell apart.
    ~ScopedEnv() { saved_ ? ::setenv(name_, saved_->c_str(), 1) : ::unsetenv(name_); }
    // A copy would restore the variable a second time.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name_;
    std::optional<std::string> saved_;
};

// A missing file reads as an empty string, not as an error.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // Replaces earlier content; the temporary stream is closed when the statement ends.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A user whose home, configuration and data folders are in a temporary folder:
// documents at <home>/Belgeler (as a Turkish desktop names them), data at <tmp>/data.
class UserFolders : public ::testing::Test {
protected:
    UserFolders()
        : home_("HOME", (dir_ / "home").string()), config_("XDG_CONFIG_HOME", (dir_ / "config").string()),
          data_("VELMARO_HOME", (dir_ / "data").string()) {
        WriteFile(dir_ / "config/user-dirs.dirs",
                  "# xdg\nXDG_DESKTOP_DIR=\"$HOME/Masaüstü\"\nXDG_DOCUMENTS_DIR=\"$HOME/Belgeler\"\n");
        std::filesystem::create_directories(Data());
    }

    std::filesystem::path Data() const { return dir_ / "data"; }
    std::filesystem::path Docs() const { return dir_ / "home/Belgeler"; }
    std::vector<std::string> DataFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Data()))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so sorting lets tests address names by index.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Must be declared before the variables: their initialisers use it, and it is destroyed after
    // they have been restored.
    velmaro::testing::TempDir dir_;
    ScopedEnv home_;
    ScopedEnv config_;
    ScopedEnv data_;
};

}  // namespace velmaro::app::testing
