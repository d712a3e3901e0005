/*
 * Answers whether a key's bytes are usable and whether a signature holds under it, for Ed25519
 * alone.
 */
#include "updates/TrustedKey.h"

#include "updates/Ed25519.h"

namespace velmaro::updates {

bool TrustedKey::Verify(std::span<const std::uint8_t> signingInput, std::span<const std::uint8_t> signature) const {
    return Alg == Ed25519Alg && Ed25519::Verify(PublicKey, signingInput, signature);
}

bool TrustedKey::IsValidEncoding(std::string_view alg, std::span<const std::uint8_t> publicKey) {
    // The algorithm and length tests come first, so only 32-byte Ed25519 keys reach the decoder.
    return alg == Ed25519Alg && publicKey.size() == 32 && Ed25519::TryDecode(publicKey).has_value();
}

std::string TrustedKey::ToString() const {
    return "TrustedKey { Kid = " + Kid + ", Alg = " + Alg + ", PublicKey = byte[] }";
}

}  // namespace velmaro::updates
