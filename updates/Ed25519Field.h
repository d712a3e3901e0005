#pragma once

#include <array>
#include <cstdint>
#include <span>

// The field arithmetic behind the Ed25519 verifier.
namespace velmaro::updates::ed25519 {

// An integer modulo p = 2^255 - 19 in five 51-bit limbs, multiplied with 64x64 ->
// 128-bit products. Every operation leaves its limbs carried (below 2^52), so the
// sums of five products in a multiplication cannot overflow 128 bits. The value is
// canonical (below p) only in ToBytes and the comparisons built on it.
class FieldElement {
public:
    constexpr FieldElement() = default;

    static FieldElement FromInt(std::uint64_t value);  // value below 2^51
    // The low 255 bits of 32 little-endian bytes; the top bit is ignored.
    static FieldElement FromBytes(std::span<const std::uint8_t, 32> bytes);
    // The canonical value as 32 little-endian bytes.
    std::array<std::uint8_t, 32> ToBytes() const;

    bool IsZero() const;
    bool IsOdd() const { return (ToBytes()[0] & 1) != 0; }
    friend bool operator==(const FieldElement& a, const FieldElement& b) { return a.ToBytes() == b.ToBytes(); }

    friend FieldElement operator+(const FieldElement& a, const FieldElement& b) {
        FieldElement r;
        for (int i = 0; i < 5; ++i) {
            r.v_[i] = a.v_[i] + b.v_[i];
        }
        r.Carry();
        return r;
    }
    // a + 4p - b, so that no limb goes below zero.
    friend FieldElement operator-(const FieldElement& a, const FieldElement& b) {
        FieldElement r;
        r.v_[0] = a.v_[0] + kFourP0 - b.v_[0];
        for (int i = 1; i < 5; ++i) {
            r.v_[i] = a.v_[i] + kFourPi - b.v_[i];
        }
        r.Carry();
        return r;
    }
    FieldElement operator-() const { return FieldElement() - *this; }
    friend FieldElement operator*(const FieldElement& a, const FieldElement& b);
    FieldElement Squared() const;
    // The element squared n times in a row.
    FieldElement SquaredTimes(int n) const;
    // a^(p-2), the inverse of a non-zero element.
    FieldElement Inverted() const;
    // a^((p-5)/8), the core of the square root in point decoding.
    FieldElement PowP58() const;

private:
    // A GCC and Clang extension: __extension__ keeps -pedantic quiet about it.
    __extension__ typedef unsigned __int128 U128;
    static constexpr std::uint64_t kMask = (std::uint64_t{1} << 51) - 1;
    static constexpr std::uint64_t kFourP0 = 4 * (kMask - 18);
    static constexpr std::uint64_t kFourPi = 4 * kMask;

    static std::uint64_t Low(U128 value) { return static_cast<std::uint64_t>(value); }
    // Moves every limb's bits above 51 into the next limb, the top one's times 19 into the first.
    void Carry() {
        for (int i = 0; i < 4; ++i) {
            v_[i + 1] += v_[i] >> 51;
            v_[i] &= kMask;
        }
        v_[0] += 19 * (v_[4] >> 51);
        v_[4] &= kMask;
    }
    // Carries the five 128-bit column sums of a product into limbs.
    static FieldElement FromColumns(U128 r0, U128 r1, U128 r2, U128 r3, U128 r4) {
        FieldElement out;
        r1 += Low(r0 >> 51);
        r2 += Low(r1 >> 51);
        r3 += Low(r2 >> 51);
        r4 += Low(r3 >> 51);
        const U128 first = U128{Low(r0) & kMask} + U128{Low(r4 >> 51)} * 19;
        out.v_[0] = Low(first) & kMask;
        out.v_[1] = (Low(r1) & kMask) + Low(first >> 51);
        out.v_[2] = Low(r2) & kMask;
        out.v_[3] = Low(r3) & kMask;
        out.v_[4] = Low(r4) & kMask;
        return out;
    }

    std::array<std::uint64_t, 5> v_{};
};

inline FieldElement operator*(const FieldElement& a, const FieldElement& b) {
    using U128 = FieldElement::U128;
    const auto& x = a.v_;
    const auto& y = b.v_;
    const std::uint64_t y1 = 19 * y[1], y2 = 19 * y[2], y3 = 19 * y[3], y4 = 19 * y[4];
    const U128 r0 = U128{x[0]} * y[0] + U128{x[1]} * y4 + U128{x[2]} * y3 + U128{x[3]} * y2 + U128{x[4]} * y1;
    const U128 r1 = U128{x[0]} * y[1] + U128{x[1]} * y[0] + U128{x[2]} * y4 + U128{x[3]} * y3 + U128{x[4]} * y2;
    const U128 r2 = U128{x[0]} * y[2] + U128{x[1]} * y[1] + U128{x[2]} * y[0] + U128{x[3]} * y4 + U128{x[4]} * y3;
    const U128 r3 = U128{x[0]} * y[3] + U128{x[1]} * y[2] + U128{x[2]} * y[1] + U128{x[3]} * y[0] + U128{x[4]} * y4;
    const U128 r4 = U128{x[0]} * y[4] + U128{x[1]} * y[3] + U128{x[2]} * y[2] + U128{x[3]} * y[1] + U128{x[4]} * y[0];
    return FieldElement::FromColumns(r0, r1, r2, r3, r4);
}

inline FieldElement FieldElement::Squared() const {
    const auto& x = v_;
    const std::uint64_t d0 = 2 * x[0], d1 = 2 * x[1];
    const std::uint64_t x3_19 = 19 * x[3], x4_19 = 19 * x[4];
    const U128 r0 = U128{x[0]} * x[0] + U128{d1} * x4_19 + U128{2 * x[2]} * x3_19;
    const U128 r1 = U128{d0} * x[1] + U128{2 * x[2]} * x4_19 + U128{x[3]} * x3_19;
    const U128 r2 = U128{d0} * x[2] + U128{x[1]} * x[1] + U128{2 * x[3]} * x4_19;
    const U128 r3 = U128{d0} * x[3] + U128{d1} * x[2] + U128{x[4]} * x4_19;
    const U128 r4 = U128{d0} * x[4] + U128{d1} * x[3] + U128{x[2]} * x[2];
    return FromColumns(r0, r1, r2, r3, r4);
}

}  // namespace velmaro::updates::ed25519
