/*
 * Answers questions about the user, the machine and the process from environment variables, the
 * password database and system calls. The data, configuration and documents lookups lean on
 * UserProfileFolder, which ends in "/" and so has an answer even without a home. Nothing is
 * cached, so a changed variable shows in the next call.
 */
#include "platform/Environment.h"

#include <cstdlib>
#include <fstream>
#include <limits.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace velmaro::platform {

std::optional<std::string> EnvironmentValue(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    // Copied, because the pointer belongs to the environment and a later setenv may invalidate it.
    // A variable set to nothing gives an empty string, not nullopt.
    return std::string(value);
}

std::filesystem::path UserProfileFolder() {
    auto home = EnvironmentValue("HOME");
    if (home && !home->empty()) {
        return *home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/";
}

std::filesystem::path UserDataFolder() {
    // The XDG rules say relative values are invalid and must be ignored.
    auto xdg = EnvironmentValue("XDG_DATA_HOME");
    if (xdg && std::filesystem::path(*xdg).is_absolute()) {
        return *xdg;
    }
    return UserProfileFolder() / ".local" / "share";
}

namespace {

std::filesystem::path UserConfigFolder() {
    auto xdg = EnvironmentValue("XDG_CONFIG_HOME");
    if (xdg && std::filesystem::path(*xdg).is_absolute()) {
        return *xdg;
    }
    return UserProfileFolder() / ".config";
}

}  // namespace

std::optional<std::filesystem::path> UserDocumentsFolder() {
    // Lines of the form XDG_DOCUMENTS_DIR="$HOME/Documents" (shell quoting).
    std::ifstream file(UserConfigFolder() / "user-dirs.dirs");
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    // The loop does not stop at a match, so the last valid entry wins.
    std::optional<std::filesystem::path> found;
    for (std::string line; std::getline(file, line);) {
        if (line.rfind(key, 0) != 0) {
            continue;
        }
        const std::size_t end = line.rfind('"');
        // Without a closing quote, rfind finds the opening one at index 18, below the key's length
        // of 19.
        if (end < key.size()) {
            continue;
        }
        // For XDG_DOCUMENTS_DIR="$HOME/Belgeler" the closing quote is at 33, so 14 characters from
        // 19 on are taken.
        const std::string value = line.substr(key.size(), end - key.size());
        const std::string home = "$HOME";
        if (value.rfind(home, 0) == 0) {
            found = UserProfileFolder().string() + value.substr(home.size());
        } else {
            found = value;
        }
    }
    return found;
}

std::string OperatingSystemText() {
    utsname name{};
    if (::uname(&name) != 0) {
        return "Linux";
    }
    return std::string(name.sysname) + " " + name.release + " " + name.version;
}

std::string ComputerName() {
    // One byte more than gethostname may fill, so a cut name still ends in zero.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "";
    }
    return name;
}

int ProcessId() {
    return static_cast<int>(::getpid());
}

}  // namespace velmaro::platform
