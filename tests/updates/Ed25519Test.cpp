/*
 * Checks the Ed25519 verifier from three sides: published vectors, hand-made inputs that it must
 * refuse, and agreement with OpenSSL on random data. Signatures come from the vectors, from
 * crafted constants or from TestSigner, and go through Ed25519::Verify as raw bytes. Point
 * decoding and the field arithmetic are also tested alone, so that a failure in them can be told
 * from one in the signature equation. Random inputs come from generators with fixed seeds.
 */
#include "updates/Ed25519.h"

#include "updates/TestSigner.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace velmaro::updates {
namespace {

using testing::BytesOf;
using testing::ByteVector;
using testing::FromHex;
using testing::OpenSslVerifies;
using testing::TestSigner;
using testing::ToHex;

// Apart from Name, the fields are hex text. Seed is the private seed from which the key pair is
// derived, and an empty Message stands for a message of zero bytes.
struct RfcVector {
    std::string Name;
    std::string Seed;
    std::string PublicKey;
    std::string Message;
    std::string Signature;
};

// Must stay above kRfcVectors, which copies it: namespace-scope objects in one source file are
// initialised in the order of their definitions, so a later definition would be copied before it
// is constructed.
const std::string kLongMessage =
    "08b8b2b733424243760fe426a4b54908632110a66c2f6591eabd3345e3e4eb98fa6e264bf09efe12ee50f8f54e9f77b1e355f6c5"
    "0544e23fb1433ddf73be84d879de7c0046dc4996d9e773f4bc9efe5738829adb26c81b37c93a1b270b20329d658675fc6ea534e0"
    "810a4432826bf58c941efb65d57a338bbd2e26640f89ffbc1a858efcb8550ee3a5e1998bd177e93a7363c344fe6b199ee5d02e82"
    "d522c4feba15452f80288a821a579116ec6dad2b3b310da903401aa62100ab5d1a36553e06203b33890cc9b832f79ef80560ccb9"
    "a39ce767967ed628c6ad573cb116dbefefd75499da96bd68a8a97b928a8bbc103b6621fcde2beca1231d206be6cd9ec7aff6f6c9"
    "4fcd7204ed3455c68c83f4a41da4af2b74ef5c53f1d8ac70bdcb7ed185ce81bd84359d44254d95629e9855a94a7c1958d1f8ada5"
    "d0532ed8a5aa3fb2d17ba70eb6248e594e1a2297acbbb39d502f1a8c6eb6f1ce22b3de1a1f40cc24554119a831a9aad6079cad88"
    "425de6bde1a9187ebb6092cf67bf2b13fd65f27088d78b7e883c8759d2c4f5c65adb7553878ad575f9fad878e80a0c9ba63bcbcc"
    "2732e69485bbc9c90bfbd62481d9089beccf80cfe2df16a2cf65bd92dd597b0707e0917af48bbb75fed413d238f5555a7a569d80"
    "c3414a8d0859dc65a46128bab27af87a71314f318c782b23ebfe808b82b0ce26401d2e22f04d83d1255dc51addd3b75a2b1ae078"
    "4504df543af8969be3ea7082ff7fc9888c144da2af58429ec96031dbcad3dad9af0dcbaaaf268cb8fcffead94f3c7ca495e056a9"
    "b47acdb751fb73e666c6c655ade8297297d07ad1ba5e43f1bca32301651339e22904cc8c42f58c30c04aafdb038dda0847dd988d"
    "cda6f3bfd15c4b4c4525004aa06eeff8ca61783aacec57fb3d1f92b0fe2fd1a85f6724517b65e614ad6808d6f6ee34dff7310fdc"
    "82aebfd904b01e1dc54b2927094b2db68d6f903b68401adebf5a7e08d78ff4ef5d63653a65040cf9bfd4aca7984a74d371459867"
    "80fc0b16ac451649de6188a7dbdf191f64b5fc5e2ab47b57f7f7276cd419c17a3ca8e1b939ae49e488acba6b965610b5480109c8"
    "b17b80e1b7b750dfc7598d5d5011fd2dcc5600a32ef5b52a1ecc820e308aa342721aac0943bf6686b64b2579376504ccc493d97e"
    "6aed3fb0f9cd71a43dd497f01f17c0e2cb3797aa2a2f256656168e6c496afc5fb93246f6b1116398a346f1a641f3b041e989f791"
    "4f90cc2c7fff357876e506b50d334ba77c225bc307ba537152f3f1610e4eafe595f6d9d90d11faa933a15ef1369546868a7f3a45"
    "a96768d40fd9d03412c091c6315cf4fde7cb68606937380db2eaaa707b4c4185c32eddcdd306705e4dc1ffc872eeee475a64dfac"
    "86aba41c0618983f8741c5ef68d3a101e8a3b8cac60c905c15fc910840b94c00a0b9d0";

// RFC 8032 section 7.1, Ed25519.
const std::vector<RfcVector> kRfcVectors = {
    {"TEST 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"TEST 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"TEST 3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    {"TEST 1024", "f5e5767cf153319517630f226876b86c8160cc583bc013744c6bf255f5cc0ee5",
     "278117fc144c72340f67d0f2316e8386ceffbf2b2428c9c51fef7c597f1d426e", kLongMessage,
     "0aab4c900501b3e24d7cdf4663326a3a87df5e4843b2cbdb67cbf6e460fec350aa5371b1508f9f4528ecea23c436d94b5e8fcd4f681e30a6ac00a9704a188a03"},
    {"TEST SHA(abc)", "833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704"},
};

// Takes its input by value, so the caller's bytes stay intact. Bits count from the lowest bit of
// the first byte: bit 10 is mask 0x04 in byte 1, and bit 255 of a key is the top bit of its last
// byte, the sign of x. The bit must be below eight times the size, so empty input has no valid
// bit.
ByteVector FlipBit(ByteVector bytes, std::size_t bit) {
    bytes[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    return bytes;
}

TEST(Ed25519Test, RfcVectorsVerifyAndEverySingleBitFlipFails) {
    for (const RfcVector& v : kRfcVectors) {
        SCOPED_TRACE(v.Name);
        const ByteVector key = FromHex(v.PublicKey);
        const ByteVector message = FromHex(v.Message);
        const ByteVector signature = FromHex(v.Signature);
        // The typed-in vector is what OpenSSL derives from the seed.
        const TestSigner signer = TestSigner::FromSeed(FromHex(v.Seed));
        // These are assertions because a mistyped vector would make the checks below meaningless:
        // the flipped inputs would be refused for the wrong reason. Signing is deterministic in
        // Ed25519, so the signature can be compared byte for byte.
        ASSERT_EQ(ToHex(signer.PublicKey()), v.PublicKey);
        ASSERT_EQ(ToHex(signer.Sign(message)), v.Signature);

        EXPECT_TRUE(Ed25519::Verify(key, message, signature));
        // All 512 bits are tried, so both halves, R and S, are covered.
        for (std::size_t bit = 0; bit < signature.size() * 8; ++bit) {
            EXPECT_FALSE(Ed25519::Verify(key, message, FlipBit(signature, bit))) << "signature bit " << bit;
        }
        for (std::size_t bit = 0; bit < key.size() * 8; ++bit) {
            EXPECT_FALSE(Ed25519::Verify(FlipBit(key, bit), message, signature)) << "key bit " << bit;
        }
        // The cap of 512 bits keeps the long message affordable, since each flip costs a full
        // verification. The empty message of the first vector runs no iteration here.
        for (std::size_t bit = 0; bit < std::min<std::size_t>(message.size() * 8, 512); ++bit) {
            EXPECT_FALSE(Ed25519::Verify(key, FlipBit(message, bit), signature)) << "message bit " << bit;
        }
    }
}

// Holds no message, as all cases share kMessageHex. The factor k is a hash over R, the key and the
// message, so a changed message would break the equations that depend on k; those cases would
// still be refused, but no longer because of the strict rule they are meant to test.
struct StrictCase {
    std::string Name;
    std::string PublicKey;
    std::string Signature;
};

// Crafted over the message "velmaro". Several of these satisfy the cofactorless
// equation and are accepted by lenient verifiers (OpenSSL's among them); each one
// breaks a rule that makes signatures unique.
const std::string kMessageHex = "76656c6d61726f";
// The same key as in the first RFC vector: a valid public key, so cases that use it can fail only
// because of their signature.
const std::string kTest1Key = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
// With the neutral element as key, [k]A is neutral for any k, and the equation [S]B = R + [k]A
// shrinks to [r]B = R. It therefore holds for any message, and only a check on the key itself can
// refuse it.
const std::string kRIsRTimesBSIsR =
    "ef4f62f8479733ad879cfaced3c89a9c39dd4fc795ef2efa1c3eafe4d729a0813930000000000000000000000000000000000000000000000000000000000000";

// Here [S]B equals R already, so the equation holds exactly when [k]A is neutral. For a key of
// order four, k = 8 would do and k = 6 would not.
const std::string kRIsBSIsOne =
    "58666666666666666666666666666666666666666666666666666666666666660100000000000000000000000000000000000000000000000000000000000000";

// In the cases with S = k*a, [S]B equals [k]A, which leaves the neutral element for R and makes
// the equation hold; the refusal has to come from a check on R. Each encoding of R has its own S
// because the encoded bytes of R are hashed into k.
const std::vector<StrictCase> kStrictCases = {
    {"key is the neutral element, R = [r]B, S = r", "0100000000000000000000000000000000000000000000000000000000000000",
     kRIsRTimesBSIsR},
    {"key is the neutral element with the sign bit set",
     "0100000000000000000000000000000000000000000000000000000000000080", kRIsRTimesBSIsR},
    {"key is the neutral element encoded with y = p + 1",
     "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", kRIsRTimesBSIsR},
    {"key of order two (y = p - 1), equation holds", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
     kRIsRTimesBSIsR},
    {"key with y = 2^255 - 1", "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", kRIsRTimesBSIsR},
    // R = B, S = 1, and k happens to be a multiple of the key's order, so the equation holds.
    {"key of order four (y = 0), equation holds", "0000000000000000000000000000000000000000000000000000000000000000",
     kRIsBSIsOne},
    {"key of order eight, equation holds", "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
     kRIsBSIsOne},
    {"R is the neutral element, S = k*a", kTest1Key,
     "01000000000000000000000000000000000000000000000000000000000000008a69214e8e02d97deba9175e9eb42c5daebbb4159c79a5ff00ab78acf57ade04"},
    {"R is the neutral element with the sign bit set, S = k*a", kTest1Key,
     "0100000000000000000000000000000000000000000000000000000000000080a65251d392f3ec4e27d622fe7e15985477578ee6f64dc30f195121142f2c8c0a"},
    {"R is the neutral element encoded with y = p + 1, S = k*a", kTest1Key,
     "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f138ab9385afda5e4cb13d6e83aac5f2cfb0ed4ee06e54e66fc1b976f60b1520e"},
};

TEST(Ed25519Test, RefusesWhatLenientVerifiersAccept) {
    const ByteVector message = FromHex(kMessageHex);
    for (const StrictCase& c : kStrictCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(Ed25519::Verify(FromHex(c.PublicKey), message, FromHex(c.Signature)));
    }
}

// L is the order of the base point, so [L]B is neutral and S + L gives the same point as S.
// Without the range check S < L, anyone could turn one signature into a second one for the same
// message.
TEST(Ed25519Test, RefusesNonCanonicalS) {
    const RfcVector& v = kRfcVectors.front();
    // S + L still fits 32 bytes and satisfies the equation modulo L.
    const ByteVector sPlusL = FromHex(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901554c8c7872aa064e049dbb3013fbf29380d25bf5f0595bbe24655141438e7a101b");
    // The empty braces are the message, which matches the first vector. OpenSSL refuses this input
    // as well, so here both verifiers must agree.
    EXPECT_FALSE(Ed25519::Verify(FromHex(v.PublicKey), {}, sPlusL));
    EXPECT_FALSE(OpenSslVerifies(FromHex(v.PublicKey), {}, sPlusL));
}

// Uses the second vector, whose inputs are otherwise valid, and changes one length at a time, so
// that the length alone explains a refusal. The last check leaves both key and signature empty.
TEST(Ed25519Test, WrongLengthsGiveFalse) {
    const RfcVector& v = kRfcVectors[1];
    const ByteVector key = FromHex(v.PublicKey);
    const ByteVector message = FromHex(v.Message);
    const ByteVector signature = FromHex(v.Signature);
    ByteVector longSignature = signature;
    // The appended byte leaves the valid signature as a prefix, so a verifier that looked only at
    // the first 64 bytes would accept it. The longer key works the same way with 32 bytes.
    longSignature.push_back(0);
    ByteVector longKey = key;
    longKey.push_back(0);

    EXPECT_FALSE(Ed25519::Verify(ByteVector(key.begin(), key.end() - 1), message, signature));
    EXPECT_FALSE(Ed25519::Verify(longKey, message, signature));
    EXPECT_FALSE(Ed25519::Verify(key, message, longSignature));
    EXPECT_FALSE(Ed25519::Verify(key, message, ByteVector(signature.begin(), signature.end() - 1)));
    EXPECT_FALSE(Ed25519::Verify({}, message, {}));
}

struct DecodeCase {
    std::string Name;
    std::string Bytes;
    bool Decodes;
};

// Covers decoding alone, which is laxer than Verify: the neutral element decodes here, yet
// RefusesWhatLenientVerifiersAccept expects it to be refused as a key. The order of a point is
// thus a matter for Verify, not for TryDecode.
TEST(Ed25519Test, DecodesOnlyCanonicalCurvePoints) {
    // A point has one accepted encoding. The neutral element has x = 0, which has no odd
    // counterpart, so its sign bit must be clear; y = p and y = p + 1 would be second spellings of
    // 0 and 1. For y = 2 the curve equation has no solution for x.
    const std::vector<DecodeCase> cases = {
        {"base point", "5866666666666666666666666666666666666666666666666666666666666666", true},
        {"RFC key", kTest1Key, true},
        {"neutral element", "0100000000000000000000000000000000000000000000000000000000000000", true},
        {"neutral element, sign bit set", "0100000000000000000000000000000000000000000000000000000000000080", false},
        {"y = p", "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},
        {"y = p + 1", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},
        {"y = 2^255 - 1", "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},
        {"y = 2 is no curve point", "0200000000000000000000000000000000000000000000000000000000000000", false},
        {"31 bytes", "58666666666666666666666666666666666666666666666666666666666666", false},
        {"33 bytes", "586666666666666666666666666666666666666666666666666666666666666600", false},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Ed25519::TryDecode(FromHex(c.Bytes)).has_value(), c.Decodes);
    }
}

TEST(Ed25519Test, DecodedBasePointHasEvenXAndAffineCoordinates) {
    const auto base = Ed25519::TryDecode(FromHex("5866666666666666666666666666666666666666666666666666666666666666"));
    ASSERT_TRUE(base.has_value());
    // The sign bit of an encoding holds the parity of x. It is clear in the base point, so of the
    // two roots x and p - x decoding must choose the even one.
    EXPECT_FALSE(base->X.IsOdd());
    // With Z = 1, X and Y are the affine coordinates themselves, which lets the next line compare
    // Y with the input without a division by Z.
    EXPECT_EQ(base->Z, ed25519::FieldElement::FromInt(1));
    EXPECT_EQ(ToHex(base->Y.ToBytes()), "5866666666666666666666666666666666666666666666666666666666666666");
    // Extended coordinates keep T = X * Y / Z, which is plain X * Y here. Point addition relies on
    // T, so a wrong value would spoil later results although X and Y look right.
    EXPECT_EQ(base->T, base->X * base->Y);
}

// One deleter with two overloads serves both OpenSSL types, so an assertion that leaves a test
// early still frees them.
struct BnFree {
    void operator()(BIGNUM* value) const { BN_free(value); }
    void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Bytes32 = std::array<std::uint8_t, 32>;

// Reads the bytes as little-endian, the order Ed25519 uses, and keeps all 256 bits, including the
// top one.
Bn BnOf(const Bytes32& bytes) {
    return Bn(BN_lebin2bn(bytes.data(), 32, nullptr));
}

// The canonical field value of 32 bytes (top bit ignored) and of a big-integer result, both as hex.
std::string Hex(const Bytes32& bytes) {
    return ToHex(bytes);
}
// Pads with zeros to 32 bytes, so small numbers compare equal to the fixed-length output of
// ToBytes. The value must fit into 32 bytes, which holds for results reduced modulo p.
std::string Hex(const BIGNUM* value) {
    Bytes32 bytes{};
    BN_bn2lebinpad(value, bytes.data(), 32);
    return ToHex(bytes);
}

// The 51-bit limbs and their carries checked against OpenSSL's big integers,
// on random values and on those next to the limb and modulus boundaries.
TEST(Ed25519FieldTest, AgreesWithBigIntegerArithmeticModuloP) {
    using ed25519::FieldElement;
    std::vector<Bytes32> values;
    // The text may describe at most 32 bytes, the size of the target; a shorter one would leave
    // the high bytes zero.
    const auto fromHex = [](const std::string& hex) {
        Bytes32 bytes{};
        const ByteVector parsed = FromHex(hex);
        std::copy(parsed.begin(), parsed.end(), bytes.begin());
        return bytes;
    };
    // Three of these are not below p, and the field code takes them and must reduce them: p
    // becomes 0, p + 1 becomes 1, and 2^255 - 1 becomes 18, as p is 2^255 - 19. This differs from
    // TryDecode, which refuses such values.
    for (const char* edge : {"0000000000000000000000000000000000000000000000000000000000000000",
                             "0100000000000000000000000000000000000000000000000000000000000000",
                             "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",     // p - 1
                             "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",     // p
                             "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",     // p + 1
                             "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",     // 2^255 - 1
                             "ffffffffffff0700000000000000000000000000000000000000000000000000",     // 2^51 - 1
                             "0000000000000800000000000000000000000000000000000000000000000000"}) {  // 2^51
        values.push_back(fromHex(edge));
    }
    std::mt19937_64 random(255);
    for (int i = 0; i < 200; ++i) {
        Bytes32 bytes{};
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(random());
        }
        // FromBytes ignores the top bit while BnOf counts it, so a set bit would make the two
        // sides start from different numbers.
        bytes[31] &= 0x7f;
        values.push_back(bytes);
    }

    const std::unique_ptr<BN_CTX, BnFree> ctx(BN_CTX_new());
    const Bn p = BnOf(fromHex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"));
    const Bn r(BN_new());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Bytes32& x = values[i];
        // There are 208 values, and 7 shares no factor with 208, so each value serves exactly once
        // as y: index 0 meets 3, index 1 meets 10, index 30 wraps round to 5. No value meets
        // itself, because 6i + 3 is odd and cannot be a multiple of 208.
        const Bytes32& y = values[(i * 7 + 3) % values.size()];
        SCOPED_TRACE(Hex(x) + " and " + Hex(y));
        const FieldElement a = FieldElement::FromBytes(x);
        const FieldElement b = FieldElement::FromBytes(y);
        const Bn bx = BnOf(x);
        const Bn by = BnOf(y);

        // The BIGNUM calls are asserted separately, so that a failure inside OpenSSL is not
        // mistaken for a wrong field result. This first comparison has no arithmetic in it and
        // tests only reading, reduction and writing.
        ASSERT_EQ(BN_nnmod(r.get(), bx.get(), p.get(), ctx.get()), 1);
        EXPECT_EQ(Hex(a.ToBytes()), Hex(r.get()));
        ASSERT_EQ(BN_mod_add(r.get(), bx.get(), by.get(), p.get(), ctx.get()), 1);
        EXPECT_EQ(Hex((a + b).ToBytes()), Hex(r.get()));
        // The result lies in 0 to p - 1 even when x is smaller than y: 0 - 1 gives p - 1. The limb
        // code has to reach the same value without a negative intermediate result showing through.
        ASSERT_EQ(BN_mod_sub(r.get(), bx.get(), by.get(), p.get(), ctx.get()), 1);
        EXPECT_EQ(Hex((a - b).ToBytes()), Hex(r.get()));
        ASSERT_EQ(BN_mod_mul(r.get(), bx.get(), by.get(), p.get(), ctx.get()), 1);
        EXPECT_EQ(Hex((a * b).ToBytes()), Hex(r.get()));
        ASSERT_EQ(BN_mod_sqr(r.get(), bx.get(), p.get(), ctx.get()), 1);
        EXPECT_EQ(Hex(a.Squared().ToBytes()), Hex(r.get()));
        // Zero has no inverse, and BN_mod_inverse would return null for it. The guard must also
        // catch the input p, which is zero after reduction.
        if (!a.IsZero()) {
            ASSERT_NE(BN_mod_inverse(r.get(), bx.get(), p.get(), ctx.get()), nullptr);
            EXPECT_EQ(Hex(a.Inverted().ToBytes()), Hex(r.get()));
        }
        // Products of sums and differences keep the limbs within their bounds.
        ASSERT_EQ(BN_mod_add(r.get(), bx.get(), by.get(), p.get(), ctx.get()), 1);
        // The sum needs its own copy because r receives the difference next, and both are factors
        // of the product after that.
        const Bn sum(BN_dup(r.get()));
        ASSERT_EQ(BN_mod_sub(r.get(), bx.get(), by.get(), p.get(), ctx.get()), 1);
        ASSERT_EQ(BN_mod_mul(r.get(), sum.get(), r.get(), p.get(), ctx.get()), 1);
        EXPECT_EQ(Hex(((a + b) * (a - b)).ToBytes()), Hex(r.get()));
    }
}

// Honest signatures from OpenSSL over random messages all verify; one flipped bit
// of the signature, the key or the message makes each of them fail.
TEST(Ed25519Test, AgreesWithOpenSslOnRandomMessagesAndBitFlips) {
    // Lengths from 0 to 300 cross the 128-byte blocks of SHA-512. R and the key put 64 bytes
    // before the message and padding needs at least 17, so 47 message bytes still fit into one
    // block, 48 need a second, and 300 need three.
    constexpr int kMessages = 2000;
    std::mt19937_64 random(20261216);
    std::uniform_int_distribution<int> lengthOf(0, 300);
    std::uniform_int_distribution<int> byteOf(0, 255);
    for (int i = 0; i < kMessages; ++i) {
        // The signer is not given the generator, so the fixed seed settles the message and the
        // flip positions but not the key. The failure texts therefore print the bytes concerned.
        const TestSigner signer;
        ByteVector message(static_cast<std::size_t>(lengthOf(random)));
        for (std::uint8_t& byte : message) {
            byte = static_cast<std::uint8_t>(byteOf(random));
        }
        const ByteVector key = signer.PublicKey();
        const ByteVector signature = signer.Sign(message);
        // Stops at the first refusal, since flipped copies of a signature that already fails would
        // prove nothing.
        ASSERT_TRUE(Ed25519::Verify(key, message, signature)) << "message " << i << ": " << ToHex(message);

        const ByteVector badSignature = FlipBit(signature, random() % (signature.size() * 8));
        EXPECT_FALSE(Ed25519::Verify(key, message, badSignature)) << ToHex(badSignature);
        const ByteVector badKey = FlipBit(key, random() % (key.size() * 8));
        EXPECT_FALSE(Ed25519::Verify(badKey, message, signature)) << ToHex(badKey);
        // An empty message has no bit to flip, and the remainder by its size of zero would be
        // undefined.
        if (!message.empty()) {
            const ByteVector badMessage = FlipBit(message, random() % (message.size() * 8));
            EXPECT_FALSE(Ed25519::Verify(key, badMessage, signature)) << ToHex(badMessage);
        }
    }
}

}  // namespace
}  // namespace velmaro::updates
