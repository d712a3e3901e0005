// A stand-in for a command-line tool (systemctl) in tests. It appends its
// arguments to $FAKE_TOOL_LOG as one line, fails with exit code 1 and a
// message when one of its arguments is listed in $FAKE_TOOL_FAIL (comma
// separated), and with FAKE_TOOL_HANG set starts a child, logs the child's id
// and both wait far beyond any test's time limit.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

void Log(const std::string& line) {
    std::string path = Env("FAKE_TOOL_LOG");
    if (!path.empty()) {
        std::ofstream(path, std::ios::app) << line << "\n";
    }
}

bool Listed(const std::string& list, const std::string& word) {
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (!item.empty() && item == word) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::string line;
    bool fail = false;
    for (int i = 1; i < argc; ++i) {
        line += (i > 1 ? " " : "") + std::string(argv[i]);
        fail = fail || Listed(Env("FAKE_TOOL_FAIL"), argv[i]);
    }
    Log(line);
    if (!Env("FAKE_TOOL_HANG").empty()) {
        pid_t child = fork();
        if (child == 0) {
            sleep(600);
            return 0;
        }
        Log("child " + std::to_string(child));
        sleep(600);
        return 0;
    }
    std::cout << "fake output for " << line << "\n";
    if (fail) {
        std::cerr << "Failed to connect to bus: No medium found\n";
        return 1;
    }
    return 0;
}
