#pragma once

// Real sockets for LAN tests, only inside namespaces that the test makes: a
// test runs itself again under `unshare -rn` (a new user and network namespace
// that holds nothing but its own loopback), so no packet reaches the machine's
// own interfaces.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace velmaro::testing {

// Starts a program (looked up on PATH) with extra environment entries before
// the inherited ones. Waits for it unless `started` takes its process id; the
// exit code, 0 when not waited for, -1 when it could not start or did not exit.
inline int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment = {},
                      pid_t* started = nullptr) {
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment(extraEnvironment);
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    if (started) {
        *started = child;
        return 0;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string SelfProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

inline bool CanMakeNetworkNamespaces() {
    return RunProgram({"unshare", "-rn", "true"}) == 0;
}

// "--gtest_filter=<suite>.<name>" of the running test.
inline std::string CurrentTestFilter() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
}

// True when this process already is the run inside the namespace (the
// environment holds `marker`); otherwise runs the current test again inside a
// fresh user and network namespace, expects it to pass, and returns false (the
// test is skipped where no namespace can be made).
inline bool InsideNetworkNamespaceOrDelegate(const char* marker) {
    if (std::getenv(marker)) return true;
    if (!CanMakeNetworkNamespaces()) {
        [] { GTEST_SKIP() << "this machine cannot make user and network namespaces"; }();
        return false;
    }
    EXPECT_EQ(RunProgram({"unshare", "-rn", SelfProgram(), CurrentTestFilter()}, {std::string(marker) + "=1"}), 0);
    return false;
}

// Inside the namespace: the loopback up, and multicast routed over it.
inline void PrepareLoopbackMulticast() {
    ASSERT_EQ(std::system("ip link set lo up"), 0);
    ASSERT_EQ(std::system("ip route add 224.0.0.0/4 dev lo"), 0);
}

}  // namespace velmaro::testing
