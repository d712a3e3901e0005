#pragma once

#include "updates/Ed25519.h"
#include "updates/Ed25519Field.h"

#include <cstdint>
#include <optional>
#include <span>

// The group arithmetic of edwards25519 behind the Ed25519 verifier.
namespace velmaro::updates::ed25519 {

using Point = Ed25519::Point;

// A point prepared as the second operand of additions: (Y+X, Y-X, Z, 2d*T).
struct CachedPoint {
    FieldElement YPlusX;
    FieldElement YMinusX;
    FieldElement Z;
    FieldElement T2d;
};

// RFC 8032 section 5.1.3, refusing y >= p and x = 0 with the sign bit set.
std::optional<Point> Decode(std::span<const std::uint8_t> bytes);
// y with the low bit of x in the top bit.
std::array<std::uint8_t, 32> Encode(const Point& p);

Point Negate(const Point& p);
// Eight times the point is the neutral element: X = 0 and Y = Z.
bool IsSmallOrder(const Point& p);
// [a]B + [b]P for little-endian scalars below 2^253. Runs in variable time: the
// verifier only handles public values.
Point DoubleScalarMulBase(std::span<const std::uint8_t, 32> a, std::span<const std::uint8_t, 32> b, const Point& p);

}  // namespace velmaro::updates::ed25519
