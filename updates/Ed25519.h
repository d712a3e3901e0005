#pragma once

#include "updates/Ed25519Field.h"

#include <cstdint>
#include <optional>
#include <span>

namespace velmaro::updates {

// Strict Ed25519 signature check (RFC 8032, no context, no pre-hash). Beyond the
// bare equation it refuses S >= L, non-canonical point encodings and points of
// small order for both the key and R, so that exactly one encoding of one
// signature verifies for a given key and message.
class Ed25519 {
public:
    // A curve point in extended coordinates: x = X/Z, y = Y/Z, x*y = T/Z.
    struct Point {
        ed25519::FieldElement X;
        ed25519::FieldElement Y;
        ed25519::FieldElement Z;
        ed25519::FieldElement T;
    };

    // True only for a valid signature; malformed input of any kind gives false.
    static bool Verify(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                       std::span<const std::uint8_t> signature);

    // The point that 32 bytes encode canonically, or nothing.
    static std::optional<Point> TryDecode(std::span<const std::uint8_t> bytes);
};

}  // namespace velmaro::updates
