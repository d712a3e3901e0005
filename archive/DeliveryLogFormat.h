#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/DeliveryEntry.h"

namespace velmaro::archive {

// The JSON layout of "gonderim.json".
struct DeliveryLogFormat {
    static std::string ToJsonBytes(const std::vector<DeliveryEntry>& entries);
    // Nothing when the bytes are not a log that can be understood.
    static std::optional<std::vector<DeliveryEntry>> Parse(std::string_view bytes);
};

}  // namespace velmaro::archive
