#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/DateTimeOffset.h"
#include "base/Json.h"

namespace velmaro::archive {

// Member access for the archive's JSON files, with one error kind per fault:
// a missing member is NotFoundError, a member of the wrong JSON kind is
// InvalidOperationError, a value that does not parse is InvalidDataError.
struct JsonFields {
    // The layout of the archive's indented files.
    static json::WriteOptions Indented(json::Escaping escaping);

    static const json::Value& Required(const json::Value& object, std::string_view name);
    static const json::Value& RequireKind(const json::Value& value, json::Value::Kind kind, std::string_view name);
    // The member's text, or nothing when it is missing or not a JSON string.
    static std::optional<std::string> Str(const json::Value& object, std::string_view name);
    // A required text member; JSON null gives the fallback.
    static std::string RequiredText(const json::Value& object, std::string_view name, std::string_view nullText);
    // A date-time text; null and unparseable texts are InvalidDataError.
    static DateTimeOffset Date(const json::Value& value, std::string_view name);
    static std::int32_t Int32(const json::Value& value, std::string_view name);
    static std::int64_t Int64(const json::Value& value, std::string_view name);
};

}  // namespace velmaro::archive
