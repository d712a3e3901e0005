/*
 * Builds a signed envelope and a trust store that accepts it. Both default to the same kid, so a
 * verifier made from the store finds the signer's key unless a test passes a different kid to one
 * of them.
 */
#pragma once

#include "updates/B64.h"
#include "updates/Envelope.h"
#include "updates/TestSigner.h"
#include "updates/TrustStore.h"

#include <string>
#include <string_view>

namespace velmaro::testing {

inline constexpr std::string_view kTestKid = "test-release";

// An envelope whose payload text is `payloadJson`, signed the way the release tooling signs.
inline updates::Envelope SignEnvelope(const TestSigner& signer, std::string_view payloadJson,
                                      std::string_view typ = "update", std::string_view kid = kTestKid) {
    updates::Envelope envelope;
    envelope.Typ = typ;
    envelope.Alg = "Ed25519";
    envelope.Kid = kid;
    envelope.Payload = updates::B64::Encode(BytesOf(payloadJson));
    // Payload must be set first: the signature covers its encoded text, not the JSON.
    envelope.Sig = updates::B64::Encode(signer.Sign(updates::Envelope::SigningInput(typ, envelope.Payload)));
    return envelope;
}

inline updates::TrustStore TrustStoreFor(const TestSigner& signer, std::string_view kid = kTestKid) {
    updates::TrustStore store;
    store.Add(updates::TrustedKey{std::string(kid), "Ed25519", signer.PublicKey()});
    return store;
}

}  // namespace velmaro::testing
