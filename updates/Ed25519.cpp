/*
 * Verifies signatures with the cheap checks first and the curve arithmetic last. Verify tests the
 * lengths, then the range of S, then decodes the key and R, and only then hashes and multiplies.
 * The hash scalar and the negated key go into one double multiplication, whose encoding is
 * compared with R. kOrder serves both the range check and the reduction modulo L.
 */
#include "updates/Ed25519.h"

#include "platform/Digest.h"
#include "updates/Ed25519Group.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <array>
#include <memory>
#include <new>
#include <vector>

namespace velmaro::updates {

namespace {

using Bytes32 = std::array<std::uint8_t, 32>;

// L = 2^252 + 27742317777372353535851937790883648493, the order of the base point,
// little-endian.
constexpr Bytes32 kOrder = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                            0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                            0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};

// The scalar is below L (compared from the most significant byte down).
bool IsCanonicalScalar(std::span<const std::uint8_t> scalar) {
    // The first differing byte decides: a top byte of 0x11 against 0x10 is refused at once.
    for (std::size_t i = 32; i-- > 0;) {
        if (scalar[i] != kOrder[i]) {
            return scalar[i] < kOrder[i];
        }
    }
    // All bytes matched, so the scalar equals L, which is already out of range.
    return false;
}

struct BnFree {
    void operator()(BIGNUM* value) const { BN_free(value); }
    void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// SHA-512 of R, the key and the message, as a little-endian integer modulo L.
Bytes32 HashToScalar(std::span<const std::uint8_t> r, std::span<const std::uint8_t> publicKey,
                     std::span<const std::uint8_t> message) {
    platform::Digest hash = platform::Digest::Sha512();
    // The order R, key, message is part of the signature scheme; another order gives a different
    // scalar.
    hash.Update(r);
    hash.Update(publicKey);
    hash.Update(message);
    const std::vector<std::uint8_t> digest = hash.Final();
    const Bn wide(BN_lebin2bn(digest.data(), static_cast<int>(digest.size()), nullptr));
    const Bn order(BN_lebin2bn(kOrder.data(), static_cast<int>(kOrder.size()), nullptr));
    const Bn k(BN_new());
    const std::unique_ptr<BN_CTX, BnFree> ctx(BN_CTX_new());
    Bytes32 scalar{};
    // The null checks must stay ahead of BN_nnmod, which uses all four objects. The remainder is
    // below L, so it fits the 32 bytes.
    if (!wide || !order || !k || !ctx || BN_nnmod(k.get(), wide.get(), order.get(), ctx.get()) != 1 ||
        BN_bn2lebinpad(k.get(), scalar.data(), static_cast<int>(scalar.size())) != 32) {
        throw std::bad_alloc();
    }
    return scalar;
}

// A decoded point that is not of small order, or nothing.
std::optional<Ed25519::Point> DecodeLargeOrder(std::span<const std::uint8_t> bytes) {
    auto point = ed25519::Decode(bytes);
    if (!point || ed25519::IsSmallOrder(*point)) {
        return std::nullopt;
    }
    return point;
}

}  // namespace

std::optional<Ed25519::Point> Ed25519::TryDecode(std::span<const std::uint8_t> bytes) {
    return ed25519::Decode(bytes);
}

bool Ed25519::Verify(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                     std::span<const std::uint8_t> signature) {
    // This must precede the fixed-size splits below, which need a full 64-byte signature.
    if (publicKey.size() != 32 || signature.size() != 64) {
        return false;
    }
    const auto rBytes = signature.first<32>();
    const auto sBytes = signature.last<32>();
    if (!IsCanonicalScalar(sBytes)) {
        return false;
    }
    const auto a = DecodeLargeOrder(publicKey);
    // R is decoded only to refuse bad points; the final comparison uses its bytes.
    if (!a || !DecodeLargeOrder(rBytes)) {
        return false;
    }
    // [S]B + [k](-A) must encode to exactly the R bytes: the cofactorless equation.
    const Bytes32 k = HashToScalar(rBytes, publicKey, message);
    // A signer with secret scalar a and nonce r has S = r + k*a modulo L, so [S]B - [k]A leaves
    // [r]B, which is R.
    const Bytes32 encoded = ed25519::Encode(ed25519::DoubleScalarMulBase(sBytes, k, ed25519::Negate(*a)));
    return CRYPTO_memcmp(encoded.data(), rBytes.data(), encoded.size()) == 0;
}

}  // namespace velmaro::updates
