#pragma once

#include "base/Json.h"
#include "updates/Envelope.h"
#include "updates/EnvelopeException.h"
#include "updates/TrustStore.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace velmaro::updates {

// Turns an envelope into payload bytes that a trusted key signed, or an
// EnvelopeException naming the first rule it broke.
class EnvelopeVerifier {
public:
    explicit EnvelopeVerifier(TrustStore trustStore);

    std::vector<std::uint8_t> VerifyRaw(const Envelope& envelope, std::string_view expectedType) const;
    const TrustedKey& KeyFor(const Envelope& envelope) const;
    // Checks in this order: version, algorithm, encoding, signature, payload decoding.
    std::vector<std::uint8_t> VerifyWith(const Envelope& envelope, const TrustedKey& key) const;
    // The verified payload read as JSON by `readContract` (json::Value -> document);
    // JSON null and every reading error become EnvelopeError::Json. The payload is
    // read only after its signature holds.
    template <typename ReadContract>
    auto Open(const Envelope& envelope, std::string_view expectedType, ReadContract readContract) const {
        const json::Value document = OpenJson(envelope, expectedType);
        try {
            return readContract(document);
        } catch (const InvalidDataError& error) {
            throw EnvelopeException(EnvelopeError::Json, error.what());
        }
    }

    // Only A-Z, a-z, 0-9, "-" and "_"; the empty text passes.
    static bool IsB64Url(std::string_view text);

private:
    json::Value OpenJson(const Envelope& envelope, std::string_view expectedType) const;

    TrustStore trustStore_;
};

}  // namespace velmaro::updates
