#pragma once

#include <span>

namespace velmaro::imaging {

// sRGB transfer functions (IEC 61966-2-1) through interpolated tables, and CIE L*.
// The tables are built once, on first use, and are read-only afterwards.
class Srgb {
public:
    // sRGB-encoded to linear; exactly 1 up to 1.0001, the exact formula above it.
    static float ToLinear(float x);
    // Linear to sRGB-encoded; the exact formula from 1 upwards.
    static float ToSrgb(float x);
    // The same conversions of every value, in place: a whole row costs the table
    // look-ups only, not a call per value.
    static void ToLinear(std::span<float> values);
    static void ToSrgb(std::span<float> values);
    static float EncodeExact(float x);
    static double Lstar(double y);
    static double LinFromLstar(double l);
};

}  // namespace velmaro::imaging
