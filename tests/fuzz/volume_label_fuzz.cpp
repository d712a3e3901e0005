// Volume labels as udev spells them in file names. Nothing throws; the label is
// never longer than the name, and a name without a backslash is its own label.

#include "fuzz/FuzzTarget.h"
#include "platform/RemovableVolumes.h"

namespace velmaro::fuzz {

using platform::RemovableVolumes;

std::vector<Seed> Seeds() {
    return {{"spaces", Bytes("EOS\\x20DIGITAL")},
            {"utf8", Bytes("Kart\\xc4\\xb1")},
            {"cut", Bytes("A\\x2")},
            {"bad", Bytes("\\xZZ\\\\x41")}};
}

void TestOne(Input input) {
    const std::string_view name = Text(input);
    NoThrow([&] {
        const std::string label = RemovableVolumes::DecodeLabelName(name);
        FUZZ_CHECK(label.size() <= name.size());
        if (name.find('\\') == std::string_view::npos) FUZZ_CHECK(label == name);
    });
}

}  // namespace velmaro::fuzz
