/*
 * Reads typed members from parsed JSON by testing presence first and kind second, so the exception
 * tells which test failed. Date and the integer readers take a value already looked up and use the
 * name for messages, while the text readers do the lookup themselves.
 */
#include "archive/JsonFields.h"

namespace velmaro::archive {

json::WriteOptions JsonFields::Indented(json::Escaping escaping) {
    json::WriteOptions options;
    options.Indented = true;
    options.Indent = "  ";
    options.LineEnd = "\r\n";
    options.NameSeparator = ": ";
    options.FinalLineEnd = false;
    options.Escape = escaping;
    return options;
}

// A member holding JSON null counts as present. The reference points into object, which must
// outlive it.
const json::Value& JsonFields::Required(const json::Value& object, std::string_view name) {
    const json::Value* value = object.Find(name);
    if (value == nullptr) {
        throw NotFoundError("gerekli alan yok: " + std::string(name));
    }
    return *value;
}

const json::Value& JsonFields::RequireKind(const json::Value& value, json::Value::Kind kind, std::string_view name) {
    if (value.GetKind() != kind) {
        throw InvalidOperationError("alan türü yanlış: " + std::string(name));
    }
    return value;
}

std::optional<std::string> JsonFields::Str(const json::Value& object, std::string_view name) {
    const json::Value* value = object.Find(name);
    if (value == nullptr || !value->IsString()) {
        return std::nullopt;
    }
    return value->AsString();
}

std::string JsonFields::RequiredText(const json::Value& object, std::string_view name, std::string_view nullText) {
    const json::Value& value = Required(object, name);
    // Null is tested before the kind, since RequireKind would reject it as not a string.
    if (value.IsNull()) {
        return std::string(nullText);
    }
    return RequireKind(value, json::Value::Kind::String, name).AsString();
}

DateTimeOffset JsonFields::Date(const json::Value& value, std::string_view name) {
    // Without this test null would surface from RequireKind as InvalidOperationError.
    if (value.IsNull()) {
        throw InvalidDataError("tarih boş: " + std::string(name));
    }
    auto date = DateTimeOffset::Parse(RequireKind(value, json::Value::Kind::String, name).AsString());
    if (!date) {
        throw InvalidDataError("tarih okunamadı: " + std::string(name));
    }
    return *date;
}

std::int32_t JsonFields::Int32(const json::Value& value, std::string_view name) {
    // A number written as a JSON string, such as "5", fails the kind check and is not converted.
    return RequireKind(value, json::Value::Kind::Number, name).AsNumber().ToInt32();
}

std::int64_t JsonFields::Int64(const json::Value& value, std::string_view name) {
    return RequireKind(value, json::Value::Kind::Number, name).AsNumber().ToInt64();
}

}  // namespace velmaro::archive
