/*
 * Reads single members of JSON objects into fields that already hold their defaults, for the
 * manifest and response readers. The integer readers share ReadInteger and differ only in the
 * conversion they pass; kind errors go through WrongKind, which adds the member's path and
 * position.
 */
#include "updates/UpdateJson.h"

namespace velmaro::updates {

namespace {

// The path is relative to the object at hand: a bad size inside a "files" entry is reported as
// "$.size".
[[noreturn]] void WrongKind(std::string_view name, std::string_view expected, const json::Value& value) {
    throw json::ReadError("\"" + std::string(name) + "\" must be " + std::string(expected), "$." + std::string(name),
                          value.Position());
}

template <typename Integer, typename Convert>
void ReadInteger(const json::Value& object, std::string_view name, Integer& target, Convert convert) {
    const json::Value* member = object.Find(name);
    if (member == nullptr) {
        return;
    }
    // JSON null is not a number and throws here, whereas ReadText turns null into empty text.
    if (!member->IsNumber()) {
        WrongKind(name, "a number", *member);
    }
    try {
        // A conversion that throws leaves the target unassigned. Its error is rethrown as a
        // ReadError so that the caller learns which member was at fault.
        target = convert(member->AsNumber());
    } catch (const InvalidDataError& error) {
        throw json::ReadError(error.what(), "$." + std::string(name), member->Position());
    }
}

}  // namespace

const json::Value* UpdateJson::ObjectOrNull(const json::Value& value, std::string_view what) {
    if (value.IsNull()) {
        return nullptr;
    }
    if (!value.IsObject()) {
        WrongKind(what, "an object", value);
    }
    return &value;
}

void UpdateJson::ReadText(const json::Value& object, std::string_view name, std::string& target) {
    const json::Value* member = object.Find(name);
    if (member == nullptr) {
        return;
    }
    if (member->IsNull()) {
        target.clear();
    } else if (member->IsString()) {
        target = member->AsString();
    } else {
        WrongKind(name, "a string", *member);
    }
}

void UpdateJson::ReadInt64(const json::Value& object, std::string_view name, std::int64_t& target) {
    ReadInteger(object, name, target, [](const json::Number& n) { return n.ToInt64(); });
}

void UpdateJson::ReadInt32(const json::Value& object, std::string_view name, std::int32_t& target) {
    ReadInteger(object, name, target, [](const json::Number& n) { return n.ToInt32(); });
}

json::Value UpdateJson::Parse(std::string_view text) {
    return json::Parse(text);
}

}  // namespace velmaro::updates
