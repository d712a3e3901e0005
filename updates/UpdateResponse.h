#pragma once

#include "base/Json.h"
#include "updates/Envelope.h"

#include <optional>

namespace velmaro::updates {

// The body of the update API's answer: the signed release description, if any.
struct UpdateResponse {
    std::optional<Envelope> Update{};

    // A JSON null answer, and an "update" member that is absent or null, read as no
    // envelope. Throws json::ReadError for a member of the wrong kind.
    static UpdateResponse FromJson(const json::Value& value);
};

}  // namespace velmaro::updates
