// Relative job folders "20YY/WNN/<job number>" as the index and shared archive roots
// store them; they become paths. Nothing throws; a folder that reads is three plain
// components that stay inside any base and print back as the same text.

#include "archive/JobTree.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {

std::vector<Seed> Seeds() {
    return {{"job", Bytes("2024/W18/K7M-2418-0A")},
            {"family", Bytes("2024/W18/K7M-2418-0A-2")},
            {"escape", Bytes("2024/W18/../../etc")}};
}

void TestOne(Input input) {
    NoThrow([&] {
        const auto folder = archive::JobTree::ParseRelFolder(Text(input));
        if (!folder) return;
        FUZZ_CHECK(folder->is_relative());
        int components = 0;
        for (const auto& part : *folder) {
            FUZZ_CHECK(!part.empty() && part != "." && part != "..");
            ++components;
        }
        FUZZ_CHECK(components == 3);
        const std::filesystem::path base = "/arsiv/Velmaro";
        FUZZ_CHECK(archive::JobTree::RelativeText(base, base / *folder) == Text(input));
        FUZZ_CHECK((base / *folder).lexically_normal().lexically_relative(base) == *folder);
    });
}

}  // namespace velmaro::fuzz
