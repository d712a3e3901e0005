#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro::updates {

// A public key that envelopes may be signed with, named by its key id.
struct TrustedKey {
    static constexpr std::string_view Ed25519Alg = "Ed25519";

    std::string Kid;
    std::string Alg;
    std::vector<std::uint8_t> PublicKey;

    // False for any algorithm other than Ed25519.
    bool Verify(std::span<const std::uint8_t> signingInput, std::span<const std::uint8_t> signature) const;
    // True when the bytes are a usable key for the algorithm (Ed25519: 32 bytes that decode to a point).
    static bool IsValidEncoding(std::string_view alg, std::span<const std::uint8_t> publicKey);

    // "TrustedKey { Kid = ..., Alg = ..., PublicKey = byte[] }": the key bytes by their type only.
    std::string ToString() const;

    bool operator==(const TrustedKey&) const = default;
};

}  // namespace velmaro::updates
