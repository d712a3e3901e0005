#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Errors.h"

namespace velmaro::app {

// A command line the program cannot run with: the message says what is wrong
// and the program ends with exit code 2.
class UsageError : public ArgumentError {
public:
    using ArgumentError::ArgumentError;
};

// The options of the main program. Most serve unattended runs (scripted runs,
// screenshots, the headless window, the package check); the others point the
// program at folders and files or switch LAN numbering and the update check off.
struct AppArgs {
    std::optional<std::string> Folder;
    std::optional<std::string> Watch;
    std::optional<std::string> Archive;
    std::optional<std::string> Log;
    std::optional<std::string> Shots;
    std::optional<std::string> Theme;
    std::string Output = "pdf";
    std::optional<std::string> Package;
    std::optional<std::string> ExtraShots;
    int32_t Width = 1366;
    int32_t Height = 768;
    int32_t Think = 0;
    bool Auto = false;
    bool Exit = false;
    bool CheckPackages = false;
    bool Maximized = false;
    bool Headless = false;
    bool EditDemo = false;
    bool NoLan = false;
    bool NoUpdate = false;
    bool Help = false;  // --help or -h: print the usage text and end
    // One line per argument that was ignored, naming it: an unknown option, or a
    // --theme or --output value the program does not know (a typo stays visible).
    std::vector<std::string> Ignored;

    bool operator==(const AppArgs&) const = default;

    // Walks the arguments once: option names match exactly (case-sensitive),
    // a value option takes the next argument whatever it looks like, the last
    // of a repeated option wins, and anything unknown is ignored (and noted in
    // Ignored). A value
    // option without its value, a --size that is not two positive whole
    // numbers "<W>x<H>" and a --think that is not a whole number of zero or
    // more milliseconds are a UsageError.
    static AppArgs Parse(std::span<const std::string_view> arguments);
    // The arguments of main() after the program name.
    static AppArgs Parse(int argc, const char* const* argv);
};

}  // namespace velmaro::app
