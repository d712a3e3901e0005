// The signed envelope as the update check receives it: the response document, the
// envelope in it, its verification and the manifest it carries. An envelope reads
// back the same after writing; only the system's own errors come out; and whatever
// the verifier accepts, OpenSSL's Ed25519 accepts too.

#include "fuzz/FuzzTarget.h"
#include "updates/B64.h"
#include "updates/EnvelopeVerifier.h"
#include "updates/SignedEnvelopes.h"
#include "updates/TestSigner.h"
#include "updates/UpdateJson.h"
#include "updates/UpdateManifest.h"
#include "updates/UpdateResponse.h"

namespace velmaro::fuzz {
namespace {

using updates::Envelope;

// Built once on first use and shared: the seeds are signed with the same key that the verifier
// trusts, so mutated inputs start from envelopes signed by a trusted key. The seed text is fixed,
// so every run has the same key and saved inputs keep their meaning.
const testing::TestSigner& Signer() {
    static const testing::TestSigner signer =
        testing::TestSigner::FromSeed(testing::BytesOf("velmaro fuzz envelope key 32 byt"));
    return signer;
}

std::vector<uint8_t> Response(const Envelope& envelope) {
    json::Value response(json::Object{});
    response.Add("update", envelope.ToJson());
    return Bytes(json::Write(response));
}

// Compares JSON trees, not text, so spacing in the input does not matter.
void CheckWritesBack(const Envelope& envelope) {
    const json::Value written = envelope.ToJson();
    FUZZ_CHECK(Envelope::FromJson(written).ToJson() == written);
}

// The check runs one way: an envelope the verifier refuses ends it, and OpenSSL is asked only
// about accepted ones. The envelope's own Typ is passed as the expected type, so the input chooses
// which type is tried.
void CheckAgainstOpenSsl(const Envelope& envelope) {
    const updates::EnvelopeVerifier verifier(testing::TrustStoreFor(Signer()));
    try {
        verifier.VerifyRaw(envelope, envelope.Typ);
    } catch (const updates::EnvelopeException&) {
        return;
    }
    // Decode throws InvalidDataError on malformed text; here that would escape to NoThrow in
    // TestOne, since an accepted signature must decode.
    const std::vector<uint8_t> signature = updates::B64::Decode(envelope.Sig);
    FUZZ_CHECK(testing::OpenSslVerifies(Signer().PublicKey(), Envelope::SigningInput(envelope.Typ, envelope.Payload),
                                        signature));
    // Opening also reads the payload as a manifest, so it may still refuse after the signature
    // passed, but only with EnvelopeException.
    try {
        verifier.Open(envelope, envelope.Typ, updates::UpdateManifest::FromJson);
    } catch (const updates::EnvelopeException&) {
    }
}

}  // namespace

std::vector<Seed> Seeds() {
    const std::string manifest =
        R"({"channel":"stable","version":"1.4.0","published_at":1714650000,"iat":1714650000,)"
        R"("notes_tr":"Düzeltmeler","notes_en":"Fixes","files":[{"platform":"linux-x64",)"
        R"("url":"https://indir.velmaro.com.tr/velmaro-1.4.0.tar.gz","size":1048576,"sha256":"00ff"},null]})";
    Envelope withCert = testing::SignEnvelope(Signer(), "{}", "cert");
    // The certificate is attached after signing; SigningInput takes only Typ and Payload, so the
    // outer signature still covers the same bytes.
    withCert.Cert = std::make_shared<const Envelope>(testing::SignEnvelope(Signer(), "{}", "update"));
    return {
        {"update", Response(testing::SignEnvelope(Signer(), manifest))},
        {"null-payload", Response(testing::SignEnvelope(Signer(), "null"))},
        {"other-kid", Response(testing::SignEnvelope(Signer(), manifest, "update", "other"))},
        {"cert", Response(withCert)},
        {"no-update", Bytes(R"({"update":null})")},
    };
}

void TestOne(Input input) {
    // Reading stays outside NoThrow because malformed input may throw here; once an envelope has
    // been read, nothing may escape the checks.
    const updates::UpdateResponse response = updates::UpdateResponse::FromJson(updates::UpdateJson::Parse(Text(input)));
    if (!response.Update) return;
    NoThrow([&] {
        CheckWritesBack(*response.Update);
        CheckAgainstOpenSsl(*response.Update);
    });
}

}  // namespace velmaro::fuzz
