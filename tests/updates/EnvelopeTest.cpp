/*
 * Checks how signed update envelopes are verified and read, down to the exact error text. The
 * table tests sign a fresh envelope, let a case damage it and perhaps sign it again, then compare
 * what ErrorOf returns once the verifier has tried to open it. Together the tables pin the order
 * of the checks: type, Kid lookup, version, algorithm, encoding of the signature and payload text,
 * signature, payload decoding, JSON. The later tests cover the parts underneath: the signing
 * input, strict JSON reading, Base64url, and the trust store with its keys.
 */
#include "updates/EnvelopeVerifier.h"

#include "updates/B64.h"
#include "updates/EmbeddedRoots.h"
#include "updates/SignedEnvelopes.h"
#include "updates/TestSigner.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velmaro::updates {
namespace {

using testing::BytesOf;
using testing::SignEnvelope;
using testing::TestSigner;
using testing::TrustStoreFor;

const std::string kPayload = R"({"channel":"stable","version":"1.2.3"})";

// Turns the outcome into text, so that one string comparison covers both success and failure. Only
// EnvelopeException is caught; another exception leaves the function and fails the running test
// instead of passing for an envelope error.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EnvelopeException& error) {
        return error.what();
    }
    return "accepted";
}

// Builds the signing input by hand instead of calling Envelope::SigningInput, which lets a case
// supply a foreign prefix. It reads Typ and Payload as they stand at the call, so a case that
// wants a valid signature must change those fields first and call this last.
std::string Resign(const TestSigner& signer, const Envelope& envelope,
                   std::string_view prefix = Envelope::SigningPrefix) {
    std::string input = std::string(prefix) + envelope.Typ + "." + envelope.Payload;
    return B64::Encode(signer.Sign(BytesOf(input)));
}

// The signer passed to Change is the one the verifier trusts, so Resign with it gives a valid
// signature, while Resign with a new TestSigner gives a wrong one under an unchanged Kid.
struct EnvelopeCase {
    std::string Name;
    std::function<void(Envelope&, const TestSigner&)> Change;
    std::string Expected;
};

// Signs a fresh envelope, applies each case's change and checks the error that
// opening it gives.
void ExpectErrors(const std::vector<EnvelopeCase>& cases) {
    const TestSigner signer;
    const EnvelopeVerifier verifier(TrustStoreFor(signer));
    for (const EnvelopeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new envelope for each case keeps one case's damage out of the next.
        Envelope envelope = SignEnvelope(signer, kPayload);
        c.Change(envelope, signer);
        EXPECT_EQ(ErrorOf([&] { verifier.Open(envelope, "update", [](const json::Value& v) { return v; }); }),
                  c.Expected);
    }
}

TEST(EnvelopeVerifierTest, RefusesEachBrokenRuleWithItsError) {
    // V, Alg and Kid are not part of the signing input, so changing them leaves the signature
    // valid and the error is due to that field alone. The swap at index 5 stays inside the
    // alphabet (here G becomes A), so only the signature can object. A 64-byte signature takes 86
    // unpadded characters; adding AAA makes 89, and 89 mod 4 = 1 is a length that no byte string
    // encodes to. Trailing = is refused here although B64::Decode itself takes padding.
    const std::vector<EnvelopeCase> cases = {
        {"intact", [](Envelope&, const TestSigner&) {}, "accepted"},
        {"payload character changed",
         [](Envelope& e, const TestSigner&) { e.Payload[5] = e.Payload[5] == 'A' ? 'B' : 'A'; }, "envelope: Signature"},
        {"signed with another prefix", [](Envelope& e, const TestSigner& s) { e.Sig = Resign(s, e, "velmaro.v2."); },
         "envelope: Signature"},
        {"signed by another key", [](Envelope& e, const TestSigner&) { e.Sig = Resign(TestSigner(), e); },
         "envelope: Signature"},
        {"other type",
         [](Envelope& e, const TestSigner& s) {
             e.Typ = "other";
             e.Sig = Resign(s, e);
         },
         "envelope: Type (expected update, got other)"},
        {"version 2 with a valid signature", [](Envelope& e, const TestSigner&) { e.V = 2; }, "envelope: Version"},
        {"alg in lower case", [](Envelope& e, const TestSigner&) { e.Alg = "ed25519"; }, "envelope: Alg"},
        {"kid differing in case", [](Envelope& e, const TestSigner&) { e.Kid = "Test-Release"; },
         "envelope: UnknownKey (Test-Release)"},
        {"sig with trailing =", [](Envelope& e, const TestSigner&) { e.Sig += "=="; }, "envelope: Encoding"},
        {"sig with +", [](Envelope& e, const TestSigner&) { e.Sig[3] = '+'; }, "envelope: Encoding"},
        {"payload with /", [](Envelope& e, const TestSigner&) { e.Payload[3] = '/'; }, "envelope: Encoding"},
        {"sig of impossible length", [](Envelope& e, const TestSigner&) { e.Sig += "AAA"; }, "envelope: Encoding"},
        {"empty sig", [](Envelope& e, const TestSigner&) { e.Sig.clear(); }, "envelope: Signature"},
        {"one-character payload, validly signed",
         [](Envelope& e, const TestSigner& s) {
             // One character carries 6 bits, less than a byte. It is within the alphabet and
             // properly signed, so the error appears only when the payload is decoded.
             e.Payload = "A";
             e.Sig = Resign(s, e);
         },
         "envelope: Encoding"},
        {"payload null",
         [](Envelope& e, const TestSigner& s) {
             // Valid JSON, correctly signed, and still refused: the payload must be something
             // other than null.
             e.Payload = B64::Encode(BytesOf("null"));
             e.Sig = Resign(s, e);
         },
         "envelope: Json (null payload)"},
    };
    ExpectErrors(cases);
}

// Each case breaks two rules; the one checked first must be the one reported, so
// a verifier that reorders its checks (and, say, decodes or reads a payload before
// its signature holds) fails here.
TEST(EnvelopeVerifierTest, ReportsTheFirstBrokenRuleWhenTwoAreBroken) {
    // A signature by a fresh random key is well formed, 64 bytes in the right alphabet, so it
    // passes the encoding check and fails only at verification.
    const auto breakSignature = [](Envelope& e) { e.Sig = Resign(TestSigner(), e); };
    // Encoding errors occur on both sides of the signature check. A / in the payload or a
    // signature of impossible length is reported before a bad signature, but the payload A, which
    // uses a permitted character, is decoded only afterwards, so there the bad signature wins.
    const std::vector<EnvelopeCase> cases = {
        {"other type and unknown kid",
         [](Envelope& e, const TestSigner&) {
             e.Typ = "other";
             e.Kid = "missing";
         },
         "envelope: Type (expected update, got other)"},
        {"unknown kid and version 2",
         [](Envelope& e, const TestSigner&) {
             e.Kid = "missing";
             e.V = 2;
         },
         "envelope: UnknownKey (missing)"},
        {"version 2 and foreign alg",
         [](Envelope& e, const TestSigner&) {
             e.V = 2;
             e.Alg = "RSA";
         },
         "envelope: Version"},
        {"foreign alg and sig with +",
         [](Envelope& e, const TestSigner&) {
             e.Alg = "RSA";
             e.Sig[3] = '+';
         },
         "envelope: Alg"},
        {"foreign alg and bad signature",
         [&](Envelope& e, const TestSigner&) {
             breakSignature(e);
             e.Alg = "RSA";
         },
         "envelope: Alg"},
        {"payload with / and bad signature",
         [&](Envelope& e, const TestSigner&) {
             e.Payload[3] = '/';
             breakSignature(e);
         },
         "envelope: Encoding"},
        {"sig of impossible length and payload changed",
         [](Envelope& e, const TestSigner&) {
             e.Sig += "AAA";
             e.Payload[5] = e.Payload[5] == 'A' ? 'B' : 'A';
         },
         "envelope: Encoding"},
        {"undecodable payload and bad signature",
         [&](Envelope& e, const TestSigner&) {
             e.Payload = "A";
             breakSignature(e);
         },
         "envelope: Signature"},
        {"null payload and bad signature",
         [&](Envelope& e, const TestSigner&) {
             e.Payload = B64::Encode(BytesOf("null"));
             breakSignature(e);
         },
         "envelope: Signature"},
        {"payload not JSON and bad signature",
         [&](Envelope& e, const TestSigner&) {
             e.Payload = B64::Encode(BytesOf("{\"a\":"));
             breakSignature(e);
         },
         "envelope: Signature"},
        {"version 2 and undecodable payload, validly signed",
         [](Envelope& e, const TestSigner& s) {
             e.V = 2;
             e.Payload = "A";
             e.Sig = Resign(s, e);
         },
         "envelope: Version"},
    };
    ExpectErrors(cases);
}

TEST(EnvelopeVerifierTest, OpensVerifiedPayloadAndReportsReaderErrorsAsJson) {
    const TestSigner signer;
    const EnvelopeVerifier verifier(TrustStoreFor(signer));
    EXPECT_EQ(verifier.VerifyRaw(SignEnvelope(signer, kPayload), "update"), BytesOf(kPayload));

    const json::Value doc =
        verifier.Open(SignEnvelope(signer, kPayload), "update", [](const json::Value& v) { return v; });
    ASSERT_NE(doc.Find("version"), nullptr);
    EXPECT_EQ(doc.Find("version")->AsString(), "1.2.3");

    const std::string notJson = ErrorOf(
        [&] { verifier.Open(SignEnvelope(signer, "{\"a\":"), "update", [](const json::Value& v) { return v; }); });
    // rfind with position 0 is a starts-with test; the parser's own message after the bracket is
    // left open.
    EXPECT_EQ(notJson.rfind("envelope: Json (", 0), 0u) << notJson;

    // A contract that refuses the document's shape is a JSON error too.
    const std::string contract = ErrorOf([&] {
        // The lambda only throws, so without the explicit int its return type would be deduced as
        // void.
        verifier.Open(SignEnvelope(signer, kPayload), "update",
                      [](const json::Value&) -> int { throw InvalidDataError("bad shape"); });
    });
    EXPECT_EQ(contract, "envelope: Json (bad shape)");
}

TEST(EnvelopeTest, SigningInputIsPrefixTypeAndPayloadText) {
    EXPECT_EQ(Envelope::SigningInput("update", "eyJ9"), BytesOf("velmaro.v1.update.eyJ9"));
    // Even with both parts empty the two dots remain: the one ending the prefix and the separator.
    EXPECT_EQ(Envelope::SigningInput("", ""), BytesOf("velmaro.v1.."));
}

struct ReadCase {
    std::string Name;
    std::string Json;
    bool Reads;
    std::int32_t V;
};

TEST(EnvelopeTest, ReadsMembersStrictlyByExactName) {
    // 4294967297 is 2^32 + 1, which would turn into 1, an ordinary version, if it were cut to 32
    // bits; it has to be refused instead. The capital V case expects 1 because the member is
    // skipped and the default applies.
    const std::vector<ReadCase> cases = {
        {"no v counts as version 1", R"({"typ":"update"})", true, 1},
        {"v 2", R"({"v":2})", true, 2},
        {"capital V is an unknown member", R"({"V":2})", true, 1},
        {"unknown members skipped", R"({"x":{"y":[1]},"v":1})", true, 1},
        {"v as a string", R"({"v":"1"})", false, 0},
        {"v with a fraction", R"({"v":1.5})", false, 0},
        {"v beyond 32 bits", R"({"v":4294967297})", false, 0},
        {"v null", R"({"v":null})", false, 0},
        {"typ as a number", R"({"typ":5})", false, 0},
        {"cert as a string", R"({"cert":"x"})", false, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Reads) {
            EXPECT_EQ(Envelope::FromJson(json::Parse(c.Json)).V, c.V);
        } else {
            EXPECT_THROW(Envelope::FromJson(json::Parse(c.Json)), InvalidDataError);
        }
    }
}

TEST(EnvelopeTest, RoundTripsThroughJsonWithCert) {
    const TestSigner signer;
    Envelope envelope = SignEnvelope(signer, kPayload);
    envelope.Cert = std::make_shared<const Envelope>(SignEnvelope(signer, "{}", "cert"));
    const Envelope read = Envelope::FromJson(json::Parse(json::Write(envelope.ToJson())));
    EXPECT_EQ(read.Payload, envelope.Payload);
    EXPECT_EQ(read.Sig, envelope.Sig);
    ASSERT_NE(read.Cert, nullptr);
    EXPECT_EQ(read.Cert->Typ, "cert");
    // An explicit null cert counts as none, unlike a null v, which is refused above.
    EXPECT_EQ(Envelope::FromJson(json::Parse(R"({"cert":null})")).Cert, nullptr);
}

TEST(B64Test, DecodesWithOrWithoutPaddingAndRefusesForeignInput) {
    EXPECT_EQ(B64::Decode("QQ=="), B64::Decode("QQ"));
    EXPECT_EQ(B64::Decode("QQ"), BytesOf("A"));
    // In this alphabet - is 62, _ is 63 and 8 is 60: the bits 111110 111111 111100 regroup to fb
    // and ff with two zero bits left over.
    EXPECT_EQ(B64::Decode("-_8"), (std::vector<std::uint8_t>{0xfb, 0xff}));
    for (const char* bad : {"Q", "QQ+A", "QQ/A", "Q Q=", "QUJD\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(B64::Decode(bad), InvalidDataError);
        EXPECT_FALSE(B64::TryDecode(bad).has_value());
    }
    std::vector<std::uint8_t> bytes;
    // Round trips lengths 0 to 7, so each remainder modulo 3 occurs, with the empty input first.
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(B64::Decode(B64::Encode(bytes)), bytes);
        bytes.push_back(static_cast<std::uint8_t>(0xf0 + n));
    }
}

TEST(TrustStoreTest, RefusesInvalidKeysAndReplacesBySameKid) {
    const TestSigner first;
    const TestSigner second;
    TrustStore store;
    // The kids k and K are distinct entries; the next Add replaces k and must leave K alone.
    store.Add({"k", "Ed25519", first.PublicKey()}).Add({"K", "Ed25519", first.PublicKey()});
    store.Add({"k", "Ed25519", second.PublicKey()});
    ASSERT_NE(store.Find("k"), nullptr);
    EXPECT_EQ(store.Find("k")->PublicKey, second.PublicKey());
    EXPECT_EQ(store.Find("K")->PublicKey, first.PublicKey());
    EXPECT_EQ(store.Find("missing"), nullptr);

    std::vector<std::uint8_t> notOnCurve(32, 0);
    // The length is right, but the little-endian value 2 is not the y coordinate of a curve point,
    // so a check of the size alone would let this key through.
    notOnCurve[0] = 2;
    const std::vector<TrustedKey> invalid = {
        {"short", "Ed25519", std::vector<std::uint8_t>(31, 1)},
        {"off-curve", "Ed25519", notOnCurve},
        {"rsa", "RSA", first.PublicKey()},
    };
    for (const TrustedKey& key : invalid) {
        try {
            store.Add(key);
            ADD_FAILURE() << key.Kid << " accepted";
        } catch (const ArgumentError& error) {
            EXPECT_EQ(std::string(error.what()), "invalid " + key.Alg + " public key for kid '" + key.Kid + "'");
        }
    }
}

TEST(TrustedKeyTest, TextFormShowsTheKeyBytesByTheirTypeOnly) {
    const TrustedKey key{"velmaro-release-1", "Ed25519", std::vector<std::uint8_t>(32, 0xab)};
    EXPECT_EQ(key.ToString(), "TrustedKey { Kid = velmaro-release-1, Alg = Ed25519, PublicKey = byte[] }");
}

TEST(EmbeddedRootsTest, HoldsOneValidReleaseKey) {
    const TrustStore store = EmbeddedRoots::CreateRelease();
    const TrustedKey* key = store.Find("velmaro-release-1");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Alg, "Ed25519");
    // Checks the form of the key bytes for their algorithm, not which key they are.
    EXPECT_TRUE(TrustedKey::IsValidEncoding(key->Alg, key->PublicKey));
}

}  // namespace
}  // namespace velmaro::updates
