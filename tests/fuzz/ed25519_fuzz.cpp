// Ed25519 verification against OpenSSL's: the input is a public key (32 bytes), a
// signature (64 bytes) and the message. Whatever our strict check accepts, OpenSSL
// must accept as well.

#include "fuzz/FuzzTarget.h"
#include "updates/Ed25519.h"
#include "updates/TestSigner.h"

namespace velmaro::fuzz {
namespace {

std::vector<uint8_t> Signed(const testing::TestSigner& signer, std::string_view message) {
    std::vector<uint8_t> input = signer.PublicKey();
    const std::vector<uint8_t> signature = signer.Sign(Bytes(message));
    input.insert(input.end(), signature.begin(), signature.end());
    input.insert(input.end(), message.begin(), message.end());
    return input;
}

}  // namespace

std::vector<Seed> Seeds() {
    const auto signer = testing::TestSigner::FromSeed(testing::BytesOf("velmaro fuzz ed25519 key 32 byte"));
    return {
        {"empty-message", Signed(signer, "")},
        {"envelope", Signed(signer, "velmaro.v1.update.eyJ2ZXJzaW9uIjoiMS4wLjAifQ")},
    };
}

void TestOne(Input input) {
    if (input.size() < 96) return;
    const Input key = input.subspan(0, 32);
    const Input signature = input.subspan(32, 64);
    const Input message = input.subspan(96);
    bool accepted = false;
    NoThrow([&] { accepted = updates::Ed25519::Verify(key, message, signature); });
    if (accepted) FUZZ_CHECK(testing::OpenSslVerifies(key, message, signature));
}

}  // namespace velmaro::fuzz
