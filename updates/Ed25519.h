#pragma once

#include "updates/BigNum.h"

#include <cstdint>
#include <optional>
#include <span>

namespace velmaro::updates {

// Strict Ed25519 signature check (RFC 8032, no context, no pre-hash) on big
// integers. Beyond the bare equation it refuses S >= L, non-canonical point
// encodings and points of small order for both the key and R, so that exactly
// one encoding of one signature verifies for a given key and message.
class Ed25519 {
public:
    // A curve point in extended coordinates: x = X/Z, y = Y/Z, x*y = T/Z.
    struct Point {
        BigNum X;
        BigNum Y;
        BigNum Z;
        BigNum T;
    };

    // True only for a valid signature; malformed input of any kind gives false.
    static bool Verify(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                       std::span<const std::uint8_t> signature);

    // The point that 32 bytes encode canonically, or nothing.
    static std::optional<Point> TryDecode(std::span<const std::uint8_t> bytes);
};

}  // namespace velmaro::updates
