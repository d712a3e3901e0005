// Base64url as envelopes carry it. Decode and TryDecode agree (InvalidDataError
// exactly where TryDecode gives nothing); decoded bytes encode to a text that
// decodes to them again; and the input read as bytes encodes to the alphabet only
// and decodes back.

#include "fuzz/FuzzTarget.h"
#include "updates/B64.h"
#include "updates/EnvelopeVerifier.h"

namespace velmaro::fuzz {

using updates::B64;

std::vector<Seed> Seeds() {
    return {{"payload", Bytes("eyJ2ZXJzaW9uIjoiMS4wLjAifQ")}, {"padded", Bytes("YWI=")}, {"edge", Bytes("-_-_AA")}};
}

void TestOne(Input input) {
    const std::string_view text = Text(input);
    std::optional<std::vector<uint8_t>> decoded;
    NoThrow([&] { decoded = B64::TryDecode(text); });
    try {
        FUZZ_CHECK(B64::Decode(text) == decoded);
    } catch (const InvalidDataError&) {
        FUZZ_CHECK(!decoded);
    }
    NoThrow([&] {
        if (decoded) FUZZ_CHECK(B64::TryDecode(B64::Encode(*decoded)) == decoded);
        const std::vector<uint8_t> bytes(input.begin(), input.end());
        const std::string encoded = B64::Encode(bytes);
        FUZZ_CHECK(updates::EnvelopeVerifier::IsB64Url(encoded));
        FUZZ_CHECK(encoded.size() == (bytes.size() * 4 + 2) / 3);
        FUZZ_CHECK(B64::TryDecode(encoded) == bytes);
    });
}

}  // namespace velmaro::fuzz
