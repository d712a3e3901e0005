#pragma once

#include "base/Json.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro::updates {

// A signed document: the payload (base64url JSON) with an Ed25519 signature over
// the signing prefix, the document type and the payload text.
struct Envelope {
    // The domain prefix of every signing input; the release tooling signs with the same text.
    static constexpr std::string_view SigningPrefix = "velmaro.v1.";

    std::int32_t V = 1;
    std::string Typ;
    std::string Alg;
    std::string Kid;
    std::string Payload;
    std::string Sig;
    // Plays no part in verification; an update envelope must not carry one.
    std::shared_ptr<const Envelope> Cert;

    // The bytes that are signed: prefix + typ + "." + payload text as written.
    static std::vector<std::uint8_t> SigningInput(std::string_view typ, std::string_view payload);

    // Reads an envelope object; JSON null text members count as empty. Throws json::ReadError.
    static Envelope FromJson(const json::Value& object);
    // The envelope as a JSON object in member order; a missing cert is left out.
    json::Value ToJson() const;
};

}  // namespace velmaro::updates
