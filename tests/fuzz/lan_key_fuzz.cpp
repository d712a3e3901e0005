// The studio's LAN key as typed or pasted into the settings. A text that
// decodes holds at least the minimum key length and its bytes survive encoding
// and decoding; any bytes of the minimum length or more encode to a text that
// decodes to them again.

#include "app/services/LanKey.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {

using app::LanKey;

std::vector<Seed> Seeds() {
    return {{"generated", Bytes("q83vASNFZ4mrze8BI0VniavN7wEjRWeJq83vASNFZ4k=")},
            {"pasted", Bytes("  AAECAwQFBgcICQoLDA0ODxA=\r\n")},
            {"short", Bytes("AAECAwQFBgcICQoLDA0O")}};
}

void TestOne(Input input) {
    const std::string_view text = Text(input);
    std::optional<std::vector<uint8_t>> key;
    NoThrow([&] { key = LanKey::Decode(text); });
    if (key) {
        FUZZ_CHECK(key->size() >= LanKey::MinBytes);
        FUZZ_CHECK(LanKey::Decode(LanKey::Encode(*key)) == key);
    }
    const std::vector<uint8_t> bytes(input.begin(), input.end());
    if (bytes.size() >= LanKey::MinBytes) FUZZ_CHECK(LanKey::Decode(LanKey::Encode(bytes)) == bytes);
}

}  // namespace velmaro::fuzz
