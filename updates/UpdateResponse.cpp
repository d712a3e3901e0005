/*
 * Extracts the optional envelope from a parsed API answer.
 */
#include "updates/UpdateResponse.h"

#include "updates/UpdateJson.h"

namespace velmaro::updates {

UpdateResponse UpdateResponse::FromJson(const json::Value& value) {
    UpdateResponse response;
    const json::Value* object = UpdateJson::ObjectOrNull(value, "response");
    const json::Value* update = object != nullptr ? object->Find("update") : nullptr;
    // ObjectOrNull throws for other kinds, so Envelope::FromJson is handed only a real object.
    if (update != nullptr && UpdateJson::ObjectOrNull(*update, "update") != nullptr) {
        response.Update = Envelope::FromJson(*update);
    }
    return response;
}

}  // namespace velmaro::updates
