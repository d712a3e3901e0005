/*
 * Translates envelopes between JSON and the struct, and builds the bytes a signature covers.
 */
#include "updates/Envelope.h"

#include "updates/UpdateJson.h"

namespace velmaro::updates {

std::vector<std::uint8_t> Envelope::SigningInput(std::string_view typ, std::string_view payload) {
    std::string text;
    // The payload goes in as text, undecoded, so re-encoding it would change the signed bytes.
    // Type "update" with payload "e30" gives "velmaro.v1.update.e30".
    text.append(SigningPrefix).append(typ).append(".").append(payload);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

Envelope Envelope::FromJson(const json::Value& object) {
    Envelope envelope;
    UpdateJson::ReadInt32(object, "v", envelope.V);
    UpdateJson::ReadText(object, "typ", envelope.Typ);
    UpdateJson::ReadText(object, "alg", envelope.Alg);
    UpdateJson::ReadText(object, "kid", envelope.Kid);
    UpdateJson::ReadText(object, "payload", envelope.Payload);
    UpdateJson::ReadText(object, "sig", envelope.Sig);
    if (const json::Value* cert = object.Find("cert"); cert != nullptr) {
        // Cert stays empty when the member is absent or ObjectOrNull returns null; otherwise the
        // nested object goes through this same reader, including any cert of its own.
        if (UpdateJson::ObjectOrNull(*cert, "cert") != nullptr) {
            envelope.Cert = std::make_shared<const Envelope>(FromJson(*cert));
        }
    }
    return envelope;
}

json::Value Envelope::ToJson() const {
    json::Value object{json::Object{}};
    object.Add("v", V);
    object.Add("typ", Typ);
    object.Add("alg", Alg);
    object.Add("kid", Kid);
    object.Add("payload", Payload);
    object.Add("sig", Sig);
    if (Cert) {
        object.Add("cert", Cert->ToJson());
    }
    return object;
}

}  // namespace velmaro::updates
