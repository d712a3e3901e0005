#pragma once

#include <optional>
#include <string>

#include "base/DateTimeOffset.h"

namespace velmaro::archive {

// One thing that left the studio for a job: a print, a file, a digital delivery...
struct DeliveryEntry {
    DateTimeOffset Ts;
    std::string Kind;
    std::string Detail;
    std::string Status = "tamam";
    std::optional<std::string> Quality = std::nullopt;
    std::optional<std::string> RecipientMasked = std::nullopt;  // only ever stored masked
    std::optional<DateTimeOffset> ConsentAt = std::nullopt;
    std::optional<DateTimeOffset> ExpiresAt = std::nullopt;
    std::optional<std::string> DeliveryId = std::nullopt;

    bool operator==(const DeliveryEntry&) const = default;
};

}  // namespace velmaro::archive
