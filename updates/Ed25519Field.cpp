/*
 * Converts field elements to and from bytes and raises them to the two fixed powers declared in
 * the header. FromBytes splits 255 bits into five limbs, and ToBytes reduces fully before packing
 * them back. Inverted and PowP58 share one long chain and differ only in the last squarings and
 * the last factor.
 */
#include "updates/Ed25519Field.h"

#include <cstring>

namespace velmaro::updates::ed25519 {

namespace {

std::uint64_t Load64(std::span<const std::uint8_t, 32> bytes, std::size_t offset) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        value |= std::uint64_t{bytes[offset + i]} << (8 * i);
    }
    return value;
}

// a^(2^250 - 1), and a^11 on the side; the shared start of the addition chains
// for p - 2 and (p - 5) / 8.
FieldElement Pow2To250Minus1(const FieldElement& a, FieldElement& a11) {
    const FieldElement a2 = a.Squared();
    // Two squarings turn a^2 into a^8, and the factor a makes a^9.
    const FieldElement a9 = a2.SquaredTimes(2) * a;
    a11 = a9 * a2;
    const FieldElement e5 = a11.Squared() * a9;               // 2^5 - 1
    // Squaring n times multiplies the exponent by 2^n: (2^5 - 1) * 2^5 + (2^5 - 1) = 2^10 - 1.
    const FieldElement e10 = e5.SquaredTimes(5) * e5;         // 2^10 - 1
    const FieldElement e20 = e10.SquaredTimes(10) * e10;      // 2^20 - 1
    const FieldElement e40 = e20.SquaredTimes(20) * e20;      // 2^40 - 1
    const FieldElement e50 = e40.SquaredTimes(10) * e10;      // 2^50 - 1
    const FieldElement e100 = e50.SquaredTimes(50) * e50;     // 2^100 - 1
    const FieldElement e200 = e100.SquaredTimes(100) * e100;  // 2^200 - 1
    return e200.SquaredTimes(50) * e50;                       // 2^250 - 1
}

}  // namespace

FieldElement FieldElement::FromInt(std::uint64_t value) {
    FieldElement r;
    r.v_[0] = value;
    return r;
}

FieldElement FieldElement::FromBytes(std::span<const std::uint8_t, 32> bytes) {
    FieldElement r;
    // Limb i starts at bit 51 * i, so limb 1 is byte 6, bit 3. Limb 4 starts at bit 204, read as
    // byte 24 shifted by 12, because a load from byte 25 would run past the end.
    r.v_[0] = Load64(bytes, 0) & kMask;
    r.v_[1] = (Load64(bytes, 6) >> 3) & kMask;
    r.v_[2] = (Load64(bytes, 12) >> 6) & kMask;
    r.v_[3] = (Load64(bytes, 19) >> 1) & kMask;
    r.v_[4] = (Load64(bytes, 24) >> 12) & kMask;
    return r;
}

std::array<std::uint8_t, 32> FieldElement::ToBytes() const {
    FieldElement t = *this;
    // The first pass can push limb 0 past 51 bits again by adding 19 times the top carry; the
    // second settles it.
    t.Carry();
    t.Carry();
    // Now 0 <= t < 2^255 with every limb below 2^51. Adding 19 carries out of
    // bit 255 exactly when t >= p; that carry, times 19, is what t - p needs on top.
    std::uint64_t q = (t.v_[0] + 19) >> 51;
    for (int i = 1; i < 5; ++i) {
        q = (t.v_[i] + q) >> 51;
    }
    // For t = p, q is 1: limb 0 goes from 2^51 - 19 to 2^51, and the carry ripples up, leaving
    // zero.
    t.v_[0] += 19 * q;
    for (int i = 0; i < 4; ++i) {
        t.v_[i + 1] += t.v_[i] >> 51;
        t.v_[i] &= kMask;
    }
    // Dropping bit 255 after adding 19 subtracts p in total.
    t.v_[4] &= kMask;

    // Packing relies on limbs below 2^51: word 0 takes limb 0 and the low 13 bits of limb 1, word
    // 1 the other 38.
    const std::uint64_t words[4] = {
        t.v_[0] | (t.v_[1] << 51),
        (t.v_[1] >> 13) | (t.v_[2] << 38),
        (t.v_[2] >> 26) | (t.v_[3] << 25),
        (t.v_[3] >> 39) | (t.v_[4] << 12),
    };
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t i = 0; i < 32; ++i) {
        bytes[i] = static_cast<std::uint8_t>(words[i / 8] >> (8 * (i % 8)));
    }
    return bytes;
}

bool FieldElement::IsZero() const {
    const std::array<std::uint8_t, 32> bytes = ToBytes();
    std::uint8_t any = 0;
    for (const std::uint8_t byte : bytes) {
        any |= byte;
    }
    return any == 0;
}

FieldElement FieldElement::SquaredTimes(int n) const {
    FieldElement r = *this;
    for (int i = 0; i < n; ++i) {
        r = r.Squared();
    }
    return r;
}

// Zero has no inverse and comes out as zero.
FieldElement FieldElement::Inverted() const {
    FieldElement a11;
    return Pow2To250Minus1(*this, a11).SquaredTimes(5) * a11;  // 2^255 - 21 = p - 2
}

FieldElement FieldElement::PowP58() const {
    FieldElement a11;
    return Pow2To250Minus1(*this, a11).SquaredTimes(2) * *this;  // 2^252 - 3 = (p - 5) / 8
}

}  // namespace velmaro::updates::ed25519
