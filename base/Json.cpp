/*
 * Gives checked access to JSON values and words the errors of failed reads. The As methods test
 * the stored kind before std::get, and a mismatch throws a ReadError that names the expected and
 * the found kind. Find and Add handle object members, and DescribePosition supplies the place that
 * ends an error message.
 */
#include "base/Json.h"

namespace velmaro::json {
namespace {

const char* KindName(Value::Kind kind) {
    switch (kind) {
        case Value::Kind::Null: return "null";
        case Value::Kind::Bool: return "mantıksal değer";
        case Value::Kind::Number: return "sayı";
        case Value::Kind::String: return "metin";
        case Value::Kind::Array: return "dizi";
        case Value::Kind::Object: return "nesne";
        case Value::Kind::Raw: return "ham JSON";
    }
    return "?";
}

[[noreturn]] void ThrowKind(const Value& value, Value::Kind expected) {
    // The path stays empty because a value knows only its position.
    throw ReadError(std::string(KindName(expected)) + " beklendi, " + KindName(value.GetKind()) + " bulundu", "",
                    value.Position());
}

std::string DescribePosition(const std::string& path, SourcePosition position) {
    std::string where;
    if (!path.empty()) where += path;
    if (position.Line > 0) {
        if (!where.empty()) where += ", ";
        where += "satır " + std::to_string(position.Line) + ", bayt " + std::to_string(position.BytePosition);
    }
    return where.empty() ? "" : " (" + where + ")";
}

}  // namespace

bool Value::AsBool() const {
    if (!IsBool()) ThrowKind(*this, Kind::Bool);
    return std::get<bool>(data_);
}

const Number& Value::AsNumber() const {
    if (!IsNumber()) ThrowKind(*this, Kind::Number);
    return std::get<json::Number>(data_);
}

const std::string& Value::AsString() const {
    if (!IsString()) ThrowKind(*this, Kind::String);
    return std::get<std::string>(data_);
}

const Array& Value::AsArray() const {
    if (!IsArray()) ThrowKind(*this, Kind::Array);
    return std::get<json::Array>(data_);
}

Array& Value::AsArray() {
    if (!IsArray()) ThrowKind(*this, Kind::Array);
    return std::get<json::Array>(data_);
}

const Object& Value::AsObject() const {
    if (!IsObject()) ThrowKind(*this, Kind::Object);
    return std::get<json::Object>(data_);
}

Object& Value::AsObject() {
    if (!IsObject()) ThrowKind(*this, Kind::Object);
    return std::get<json::Object>(data_);
}

const Raw& Value::AsRaw() const {
    if (GetKind() != Kind::Raw) ThrowKind(*this, Kind::Raw);
    return std::get<json::Raw>(data_);
}

const Value* Value::Find(std::string_view name) const {
    if (!IsObject()) return nullptr;
    const Object& members = std::get<json::Object>(data_);
    // Searched from the back so that the last of several equal names wins: {"a":1,"a":2} gives 2.
    // A value that is not an object gives a null pointer, not an error.
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (it->Name == name) return &it->Val;
    }
    return nullptr;
}

Value& Value::Add(std::string name, Value value) {
    // A null value turns into an object on its first Add; other kinds make AsObject throw.
    if (IsNull()) data_ = json::Object{};
    Object& members = AsObject();
    // Appended without a search for the name, so an earlier member of that name stays stored but
    // Find returns the new one.
    members.push_back(Member{std::move(name), std::move(value)});
    return members.back().Val;
}

// The base class is built before the members, so DescribePosition reads path before it is moved
// into path_.
ReadError::ReadError(const std::string& reason, std::string path, SourcePosition position)
    : InvalidDataError("geçersiz JSON: " + reason + DescribePosition(path, position)), path_(std::move(path)),
      position_(position) {}

}  // namespace velmaro::json
