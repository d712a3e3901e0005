#pragma once

#include "base/Json.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velmaro::updates {

// The reading rules shared by every update document: members matched by exact
// name, unknown members skipped, absent members keep their default, and a member
// of the wrong JSON kind (a number written as a string, a fraction where an
// integer belongs) is a JSON error rather than a silent conversion.
class UpdateJson {
public:
    // The document object; JSON null gives nullptr, any other kind throws.
    static const json::Value* ObjectOrNull(const json::Value& value, std::string_view what);

    // Each Read* leaves `target` alone when the member is absent.
    static void ReadText(const json::Value& object, std::string_view name, std::string& target);
    static void ReadInt64(const json::Value& object, std::string_view name, std::int64_t& target);
    static void ReadInt32(const json::Value& object, std::string_view name, std::int32_t& target);

    // Parses UTF-8 JSON text with the update documents' reader settings.
    static json::Value Parse(std::string_view text);
};

}  // namespace velmaro::updates
