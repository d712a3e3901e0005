// The program's command line: the input is the arguments, split at NULs. Parsing
// gives options whose size and think time are usable, or a usage error; the same
// arguments always give the same options.

#include <string_view>
#include <vector>

#include "app/services/AppArgs.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {
namespace {

std::vector<uint8_t> Arguments(std::initializer_list<std::string_view> arguments) {
    std::vector<uint8_t> bytes;
    for (std::string_view argument : arguments) {
        if (!bytes.empty()) bytes.push_back(0);
        bytes.insert(bytes.end(), argument.begin(), argument.end());
    }
    return bytes;
}

}  // namespace

std::vector<Seed> Seeds() {
    return {{"unattended", Arguments({"--folder", "/tmp/kart", "--auto", "--exit", "--size", "1280x720"})},
            {"think", Arguments({"--think", "250", "--package", "vesikalik", "--headless", "--no-lan"})},
            {"repeated", Arguments({"--theme", "koyu", "--theme", "acik", "--output", "png", "--maximized"})}};
}

void TestOne(Input input) {
    std::vector<std::string_view> arguments;
    const std::string_view text = Text(input);
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\0', start), text.size());
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    try {
        const app::AppArgs parsed = app::AppArgs::Parse(arguments);
        FUZZ_CHECK(parsed.Width > 0 && parsed.Height > 0 && parsed.Think >= 0);
        FUZZ_CHECK(app::AppArgs::Parse(arguments) == parsed);
    } catch (const app::UsageError&) {
    }
}

}  // namespace velmaro::fuzz
