#include "updates/Ed25519Group.h"

#include <algorithm>
#include <array>
#include <vector>

namespace velmaro::updates::ed25519 {

namespace {

// Odd multiples of the base point in the wider window (1B, 3B, ..., 127B), of
// the other point in the narrower one (1P, 3P, ..., 15P).
constexpr int kBaseWindow = 8;
constexpr int kPointWindow = 5;

struct Constants {
    FieldElement One = FieldElement::FromInt(1);
    FieldElement D;       // -121665 / 121666
    FieldElement D2;      // 2d
    FieldElement SqrtM1;  // 2^((p-1)/4), a square root of -1

    Constants() {
        D = -(FieldElement::FromInt(121665) * FieldElement::FromInt(121666).Inverted());
        D2 = D + D;
        const FieldElement two = FieldElement::FromInt(2);
        SqrtM1 = two.PowP58().Squared() * two;  // 2^(2(p-5)/8 + 1)
    }

    static const Constants& Get() {
        static const Constants constants;
        return constants;
    }
};

Point Identity() {
    const FieldElement& one = Constants::Get().One;
    return Point{FieldElement(), one, one, FieldElement()};
}

CachedPoint ToCached(const Point& p) {
    return CachedPoint{p.Y + p.X, p.Y - p.X, p.Z, p.T * Constants::Get().D2};
}

// RFC 8032 section 5.1.4 with the second point prepared; `negate` adds -q instead
// (its x and t change sign, which swaps Y+X with Y-X).
Point AddCached(const Point& p, const CachedPoint& q, bool negate) {
    const FieldElement a = (p.Y - p.X) * (negate ? q.YPlusX : q.YMinusX);
    const FieldElement b = (p.Y + p.X) * (negate ? q.YMinusX : q.YPlusX);
    const FieldElement c = p.T * q.T2d;
    const FieldElement zz = p.Z * q.Z;
    const FieldElement d = zz + zz;
    const FieldElement e = b - a;
    const FieldElement f = negate ? d + c : d - c;
    const FieldElement g = negate ? d - c : d + c;
    const FieldElement h = b + a;
    return Point{e * f, g * h, f * g, e * h};
}

// Doubling for a = -1 (four squarings, four products); the same point as the
// addition formula applied to p and p.
Point Double(const Point& p) {
    const FieldElement a = p.X.Squared();
    const FieldElement b = p.Y.Squared();
    const FieldElement zz = p.Z.Squared();
    const FieldElement c = zz + zz;
    const FieldElement h = a + b;
    const FieldElement e = h - (p.X + p.Y).Squared();
    const FieldElement g = a - b;
    const FieldElement f = c + g;
    return Point{e * f, g * h, f * g, e * h};
}

// Odd multiples 1p, 3p, ..., (2n-1)p, prepared for addition.
std::vector<CachedPoint> OddMultiples(const Point& p, int count) {
    std::vector<CachedPoint> table;
    table.reserve(static_cast<std::size_t>(count));
    const CachedPoint twice = ToCached(Double(p));
    Point multiple = p;
    for (int i = 0; i < count; ++i) {
        table.push_back(ToCached(multiple));
        multiple = AddCached(multiple, twice, false);
    }
    return table;
}

const std::vector<CachedPoint>& BaseTable() {
    // B: y = 4/5 with even x.
    static const std::vector<CachedPoint> table = [] {
        const FieldElement y = FieldElement::FromInt(4) * FieldElement::FromInt(5).Inverted();
        return OddMultiples(*Decode(y.ToBytes()), 1 << (kBaseWindow - 2));
    }();
    return table;
}

// Width-w non-adjacent form: odd digits below 2^(w-1) in magnitude, at least w-1
// zeros after each, summing to the scalar (which must be below 2^255).
std::array<std::int8_t, 256> NonAdjacentForm(std::span<const std::uint8_t, 32> scalar, int w) {
    std::uint64_t words[5] = {};
    for (std::size_t i = 0; i < 32; ++i) {
        words[i / 8] |= std::uint64_t{scalar[i]} << (8 * (i % 8));
    }
    const std::uint64_t width = std::uint64_t{1} << w;
    std::array<std::int8_t, 256> digits{};
    std::uint64_t carry = 0;
    for (int pos = 0; pos < 256;) {
        const int word = pos / 64;
        const int bit = pos % 64;
        const std::uint64_t bits =
            bit < 64 - w ? words[word] >> bit : (words[word] >> bit) | (words[word + 1] << (64 - bit));
        const std::uint64_t window = carry + (bits & (width - 1));
        if ((window & 1) == 0) {
            ++pos;
            continue;
        }
        if (window < width / 2) {
            carry = 0;
            digits[static_cast<std::size_t>(pos)] = static_cast<std::int8_t>(window);
        } else {
            carry = 1;
            digits[static_cast<std::size_t>(pos)] =
                static_cast<std::int8_t>(static_cast<int>(window) - static_cast<int>(width));
        }
        pos += w;
    }
    return digits;
}

Point AddDigit(const Point& sum, const std::vector<CachedPoint>& table, std::int8_t digit) {
    if (digit > 0) {
        return AddCached(sum, table[static_cast<std::size_t>(digit / 2)], false);
    }
    return AddCached(sum, table[static_cast<std::size_t>(-digit / 2)], true);
}

}  // namespace

std::optional<Point> Decode(std::span<const std::uint8_t> bytes) {
    const Constants& k = Constants::Get();
    if (bytes.size() != 32) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 32> yBytes{};
    std::copy(bytes.begin(), bytes.end(), yBytes.begin());
    const bool sign = (yBytes[31] & 0x80) != 0;
    yBytes[31] &= 0x7f;
    const FieldElement y = FieldElement::FromBytes(yBytes);
    if (y.ToBytes() != yBytes) {
        return std::nullopt;  // y >= p
    }
    // x = sqrt(u/v) as u v^3 (u v^7)^((p-5)/8); then v x^2 is u, or -u when x
    // still needs the factor sqrt(-1), or neither when u/v has no square root.
    const FieldElement yy = y.Squared();
    const FieldElement u = yy - k.One;
    const FieldElement v = k.D * yy + k.One;
    const FieldElement v3 = v.Squared() * v;
    FieldElement x = u * v3 * (u * v3.Squared() * v).PowP58();
    const FieldElement vxx = v * x.Squared();
    if (!(vxx - u).IsZero()) {
        if (!(vxx + u).IsZero()) {
            return std::nullopt;
        }
        x = x * k.SqrtM1;
    }
    if (x.IsZero() && sign) {
        return std::nullopt;
    }
    if (x.IsOdd() != sign) {
        x = -x;
    }
    return Point{x, y, k.One, x * y};
}

std::array<std::uint8_t, 32> Encode(const Point& p) {
    const FieldElement zInv = p.Z.Inverted();
    std::array<std::uint8_t, 32> bytes = (p.Y * zInv).ToBytes();
    if ((p.X * zInv).IsOdd()) {
        bytes[31] |= 0x80;
    }
    return bytes;
}

Point Negate(const Point& p) {
    return Point{-p.X, p.Y, p.Z, -p.T};
}

bool IsSmallOrder(const Point& p) {
    const Point eight = Double(Double(Double(p)));
    return eight.X.IsZero() && (eight.Y - eight.Z).IsZero();
}

Point DoubleScalarMulBase(std::span<const std::uint8_t, 32> a, std::span<const std::uint8_t, 32> b, const Point& p) {
    const std::vector<CachedPoint>& baseTable = BaseTable();
    const std::vector<CachedPoint> pointTable = OddMultiples(p, 1 << (kPointWindow - 2));
    const std::array<std::int8_t, 256> aDigits = NonAdjacentForm(a, kBaseWindow);
    const std::array<std::int8_t, 256> bDigits = NonAdjacentForm(b, kPointWindow);

    int top = 255;
    while (top >= 0 && aDigits[static_cast<std::size_t>(top)] == 0 && bDigits[static_cast<std::size_t>(top)] == 0) {
        --top;
    }
    Point sum = Identity();
    for (int i = top; i >= 0; --i) {
        sum = Double(sum);
        const auto index = static_cast<std::size_t>(i);
        if (aDigits[index] != 0) {
            sum = AddDigit(sum, baseTable, aDigits[index]);
        }
        if (bDigits[index] != 0) {
            sum = AddDigit(sum, pointTable, bDigits[index]);
        }
    }
    return sum;
}

}  // namespace velmaro::updates::ed25519
