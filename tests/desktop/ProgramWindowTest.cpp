/*
 * Starts the built program through a shell with an emptied environment and checks its exit code
 * and error text when no display can be reached. The helper sends the error output to a file in
 * the test's folder and reads it back once the program has ended.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "support/TempDir.h"

namespace velmaro::ui {
namespace {

// The built program with nothing but a path, a home and a data folder of its
// own: no display, no session bus.
struct ProgramRun {
    int ExitCode = -1;
    std::string Err;
};

ProgramRun Program(const velmaro::testing::TempDir& dir, const std::string& arguments) {
    std::string options;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        // env -i would clear the sanitizer options as well, so those that are set are handed on by
        // name.
        if (const char* value = std::getenv(name)) options += std::string(" ") + name + "='" + value + "'";
    }
    const std::string command = "env -i PATH=/usr/bin:/bin HOME='" + (dir / "home").string() + "' VELMARO_HOME='" +
                                (dir / "data").string() + "'" + options + " '" VELMARO_BINARY_DIR "/bin/Velmaro' " +
                                arguments + " 2>'" + (dir / "err").string() + "' >/dev/null";
    // std::system returns a wait status, not the exit code; a run that did not exit normally is
    // reported as -1.
    const int status = std::system(command.c_str());
    std::ifstream in(dir / "err");
    std::stringstream err;
    err << in.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err.str()};
}

TEST(ProgramWindowTest, WithoutADisplayTheWindowRoadSaysHowToRunHeadless) {
    velmaro::testing::TempDir dir;
    const ProgramRun run = Program(dir, "--no-lan");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("ekran bulunamadı; pencere olmadan çalıştırmak için --headless verin"), std::string::npos)
        << run.Err;
}

}  // namespace
}  // namespace velmaro::ui
