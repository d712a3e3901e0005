/*
 * Takes an envelope through a fixed series of checks and hands back its payload only when they all
 * hold. VerifyRaw compares the type, finds the key by kid and passes both to VerifyWith, which
 * stops at the first broken rule with an EnvelopeException. OpenJson adds the parsing step that
 * the header's Open template builds on. The trust store is set at construction and only read
 * afterwards.
 */
#include "updates/EnvelopeVerifier.h"

#include "updates/B64.h"
#include "updates/UpdateJson.h"

#include <algorithm>
#include <string>
#include <utility>

namespace velmaro::updates {

EnvelopeVerifier::EnvelopeVerifier(TrustStore trustStore) : trustStore_(std::move(trustStore)) {}

bool EnvelopeVerifier::IsB64Url(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::vector<std::uint8_t> EnvelopeVerifier::VerifyRaw(const Envelope& envelope, std::string_view expectedType) const {
    if (envelope.Typ != expectedType) {
        throw EnvelopeException(EnvelopeError::Type, "expected " + std::string(expectedType) + ", got " + envelope.Typ);
    }
    return VerifyWith(envelope, KeyFor(envelope));
}

// The reference points into trustStore_, so it must not outlive this verifier.
const TrustedKey& EnvelopeVerifier::KeyFor(const Envelope& envelope) const {
    const TrustedKey* key = trustStore_.Find(envelope.Kid);
    if (key == nullptr) {
        throw EnvelopeException(EnvelopeError::UnknownKey, envelope.Kid);
    }
    return *key;
}

std::vector<std::uint8_t> EnvelopeVerifier::VerifyWith(const Envelope& envelope, const TrustedKey& key) const {
    if (envelope.V != 1) {
        throw EnvelopeException(EnvelopeError::Version);
    }
    if (envelope.Alg != key.Alg) {
        throw EnvelopeException(EnvelopeError::Alg);
    }
    // Both texts must pass the alphabet test before anything is decoded; a payload containing "="
    // or "+" therefore fails as Encoding, whatever its signature.
    const auto signature =
        IsB64Url(envelope.Sig) && IsB64Url(envelope.Payload) ? B64::TryDecode(envelope.Sig) : std::nullopt;
    if (!signature) {
        throw EnvelopeException(EnvelopeError::Encoding);
    }
    // The signing input is built from the payload text as it arrived, still encoded, so decoding
    // can wait until the signature holds.
    if (!key.Verify(Envelope::SigningInput(envelope.Typ, envelope.Payload), *signature)) {
        throw EnvelopeException(EnvelopeError::Signature);
    }
    auto payload = B64::TryDecode(envelope.Payload);
    if (!payload) {
        throw EnvelopeException(EnvelopeError::Encoding);
    }
    return std::move(*payload);
}

json::Value EnvelopeVerifier::OpenJson(const Envelope& envelope, std::string_view expectedType) const {
    const std::vector<std::uint8_t> payload = VerifyRaw(envelope, expectedType);
    json::Value document;
    try {
        document = UpdateJson::Parse(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
    } catch (const InvalidDataError& error) {
        throw EnvelopeException(EnvelopeError::Json, error.what());
    }
    // JSON null is well-formed, so a parse without errors can still leave no document to read.
    if (document.IsNull()) {
        throw EnvelopeException(EnvelopeError::Json, "null payload");
    }
    return document;
}

}  // namespace velmaro::updates
