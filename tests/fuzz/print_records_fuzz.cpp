// The paper ids that packages and settings name: an id finds the built-in paper
// whose id it equals ignoring ASCII case, or is an argument error that names every
// known id; the text forms of the records made from what the input says never throw.

#include <cstring>

#include "base/AsciiText.h"
#include "base/Errors.h"
#include "core/print/Presets.h"
#include "core/print/PrintRecords.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {
namespace {

double NumberAt(Input input, size_t at) {
    double value = 0;
    if (input.size() >= at + sizeof value) std::memcpy(&value, input.data() + at, sizeof value);
    return value;
}

}  // namespace

std::vector<Seed> Seeds() {
    return {{"a4", Bytes("a4")}, {"upper", Bytes("4X6IN")}, {"unknown", Bytes("b5")}, {"empty", Bytes("")}};
}

void TestOne(Input input) {
    const std::string id(Text(input));
    try {
        const print::Paper& paper = print::Presets::PaperById(id);
        FUZZ_CHECK(ascii::ToLower(paper.Id) == ascii::ToLower(id));
    } catch (const ArgumentError& error) {
        // An id holding a NUL cuts the message there.
        const std::string_view message = error.what();
        FUZZ_CHECK(message.starts_with("Bilinmeyen kâğıt: "));
        if (id.find('\0') == std::string::npos) {
            FUZZ_CHECK(message.ends_with(" (var olanlar: 10x15, 13x18, 4x6in, 5x7in, a4)"));
        }
    }
    NoThrow([&] {
        const print::PhotoSize size{id, id, NumberAt(input, 0), NumberAt(input, 8)};
        size.ToText();
        print::Cell{id, NumberAt(input, 0), NumberAt(input, 8), NumberAt(input, 16), NumberAt(input, 24), true}
            .ToText();
        print::Paper{id, id, NumberAt(input, 0), NumberAt(input, 8)}.ToText();
    });
}

}  // namespace velmaro::fuzz
