#include "updates/Ed25519.h"

#include "platform/Digest.h"
#include "updates/Ed25519Field.h"
#include "updates/Ed25519Group.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace velmaro::updates {

namespace {

using Point = Ed25519::Point;
using Bytes32 = std::array<std::uint8_t, 32>;
using ed25519::Curve;
using ed25519::Field;
using ed25519::Group;

// RFC 8032 section 5.1.3, refusing y >= p and x = 0 with the sign bit set.
std::optional<Point> Decode(const Field& f, std::span<const std::uint8_t> bytes) {
    const Curve& c = Curve::Get();
    if (bytes.size() != 32) {
        return std::nullopt;
    }
    Bytes32 yBytes{};
    std::copy(bytes.begin(), bytes.end(), yBytes.begin());
    const bool sign = (yBytes[31] & 0x80) != 0;
    yBytes[31] &= 0x7f;
    BigNum y = BigNum::FromLittleEndian(yBytes);
    if (y.Compare(c.P) >= 0) {
        return std::nullopt;
    }
    const BigNum yy = f.Mul(y, y);
    const BigNum u = f.Sub(yy, BigNum(1));
    const BigNum v = f.Add(f.Mul(c.D, yy), BigNum(1));
    const BigNum xx = f.Mul(u, f.Inv(v));
    BigNum x = f.Pow(xx, c.SqrtExp);
    if (f.Mul(x, x) != xx) {
        x = f.Mul(x, c.SqrtM1);
        if (f.Mul(x, x) != xx) {
            return std::nullopt;
        }
    }
    if (x.IsZero() && sign) {
        return std::nullopt;
    }
    if (x.IsOdd() != sign) {
        x = f.Negate(x);
    }
    BigNum t = f.Mul(x, y);
    return Point{std::move(x), std::move(y), BigNum(1), std::move(t)};
}

Bytes32 Encode(const Field& f, const Point& p) {
    const BigNum zInv = f.Inv(p.Z);
    const BigNum x = f.Mul(p.X, zInv);
    const BigNum y = f.Mul(p.Y, zInv);
    Bytes32 bytes = y.ToLittleEndian32();
    if (x.IsOdd()) {
        bytes[31] |= 0x80;
    }
    return bytes;
}

// SHA-512 of R, the key and the message, as a little-endian integer modulo L.
BigNum HashToScalar(std::span<const std::uint8_t> r, std::span<const std::uint8_t> publicKey,
                    std::span<const std::uint8_t> message) {
    platform::Digest hash = platform::Digest::Sha512();
    hash.Update(r);
    hash.Update(publicKey);
    hash.Update(message);
    const std::vector<std::uint8_t> digest = hash.Final();
    const BigNum wide = BigNum::FromLittleEndian(digest);
    ed25519::Context ctx;
    BigNum k;
    ed25519::Require(BN_nnmod(k.Get(), wide.Get(), Curve::Get().L.Get(), ctx.Get()));
    return k;
}

// A decoded point in Montgomery form that is not of small order, or nothing.
std::optional<Point> DecodeLargeOrder(const Field& f, Group& group, std::span<const std::uint8_t> bytes) {
    const auto point = Decode(f, bytes);
    if (!point) {
        return std::nullopt;
    }
    Point mont = group.ToMontgomery(*point);
    if (group.IsSmallOrder(mont)) {
        return std::nullopt;
    }
    return mont;
}

}  // namespace

std::optional<Ed25519::Point> Ed25519::TryDecode(std::span<const std::uint8_t> bytes) {
    const Field f(Curve::Get().P);
    return Decode(f, bytes);
}

bool Ed25519::Verify(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                     std::span<const std::uint8_t> signature) {
    const Curve& c = Curve::Get();
    if (publicKey.size() != 32 || signature.size() != 64) {
        return false;
    }
    const auto rBytes = signature.first(32);
    const BigNum s = BigNum::FromLittleEndian(signature.subspan(32));
    if (s.Compare(c.L) >= 0) {
        return false;
    }
    const Field f(c.P);
    Group group;
    const auto a = DecodeLargeOrder(f, group, publicKey);
    if (!a || !DecodeLargeOrder(f, group, rBytes)) {
        return false;
    }
    // [S]B + [k](-A) must encode to exactly the R bytes: the cofactorless equation.
    const BigNum k = HashToScalar(rBytes, publicKey, message);
    Point sum = group.ScalarMul(s, Group::Base());
    group.Add(sum, sum, group.ScalarMul(k, group.Negate(*a)));
    const Bytes32 encoded = Encode(f, group.FromMontgomery(sum));
    return CRYPTO_memcmp(encoded.data(), rBytes.data(), encoded.size()) == 0;
}

}  // namespace velmaro::updates
