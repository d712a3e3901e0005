/*
 * Converts the scalar values at which the header's recursive templates end, to JSON and back. The
 * readers check the JSON kind first and send a mismatch through Fail, which adds the document path
 * and position to the error. Numbers go through ReadFloat or ReadInteger, which share the checks
 * and leave the width to a small conversion function.
 */
#include "core/contracts/ContractIo.h"

#include <limits>

namespace velmaro::contract {
namespace {

// The three strings that stand for non-finite floats, compared exactly.
template <typename F>
std::optional<F> NonFinite(const std::string& text) {
    // Other texts give nothing, so ReadFloat refuses a quoted "1.5" or "nan" as text where a
    // number belongs.
    if (text == "NaN") return std::numeric_limits<F>::quiet_NaN();
    if (text == "Infinity") return std::numeric_limits<F>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<F>::infinity();
    return std::nullopt;
}

template <typename F, typename Convert>
F ReadFloat(const json::Value& value, const Path& path, Convert convert) {
    if (value.IsString()) {
        if (auto special = NonFinite<F>(value.AsString())) return *special;
        Fail("sayı beklendi, metin bulundu", value, path);
    }
    if (!value.IsNumber()) Fail("sayı beklendi", value, path);
    return convert(value.AsNumber());
}

template <typename I, typename Convert>
I ReadInteger(const json::Value& value, const Path& path, Convert convert) {
    if (!value.IsNumber()) Fail("tam sayı beklendi", value, path);
    // The conversion's own error knows nothing of the document, so it is raised again through Fail
    // with the path and position.
    try {
        return convert(value.AsNumber());
    } catch (const InvalidDataError& error) {
        Fail(error.what(), value, path);
    }
}

}  // namespace

void Fail(const std::string& reason, const json::Value& value, const Path& path) {
    throw json::ReadError(reason, path.Text(), value.Position());
}

json::Value ToValue(bool value) {
    return json::Value(value);
}
json::Value ToValue(int32_t value) {
    return json::Value(value);
}
json::Value ToValue(int64_t value) {
    return json::Value(value);
}
json::Value ToValue(float value) {
    return json::Value(value);
}
json::Value ToValue(double value) {
    return json::Value(value);
}
json::Value ToValue(const std::string& value) {
    return json::Value(value);
}

// A date-time is written as it is formatted: its "+" stays literal.
json::Value ToValue(const DateTimeOffset& value) {
    // The quotes are added by hand because raw text is passed on as finished JSON.
    return json::Value(json::Raw{"\"" + value.ToIsoString() + "\""});
}

void FromValue(const json::Value& value, bool& out, Path& path) {
    if (!value.IsBool()) Fail("true ya da false beklendi", value, path);
    out = value.AsBool();
}

void FromValue(const json::Value& value, int32_t& out, Path& path) {
    // The target is assigned only after the conversion succeeds, so a failed read leaves it
    // unchanged.
    out = ReadInteger<int32_t>(value, path, [](const json::Number& n) { return n.ToInt32(); });
}

void FromValue(const json::Value& value, int64_t& out, Path& path) {
    out = ReadInteger<int64_t>(value, path, [](const json::Number& n) { return n.ToInt64(); });
}

void FromValue(const json::Value& value, float& out, Path& path) {
    out = ReadFloat<float>(value, path, [](const json::Number& n) { return n.ToFloat(); });
}

void FromValue(const json::Value& value, double& out, Path& path) {
    out = ReadFloat<double>(value, path, [](const json::Number& n) { return n.ToDouble(); });
}

void FromValue(const json::Value& value, std::string& out, Path& path) {
    // Optional and Nullable members handle null before they get here, so this serves plain
    // strings, such as list elements.
    if (value.IsNull()) {
        out.clear();
        return;
    }
    if (!value.IsString()) Fail("metin beklendi", value, path);
    out = value.AsString();
}

void FromValue(const json::Value& value, DateTimeOffset& out, Path& path) {
    if (!value.IsString()) Fail("tarih-saat metni beklendi", value, path);
    // A malformed text gives an empty result, not an exception, so the error can quote the text
    // along with its place in the document.
    auto parsed = DateTimeOffset::Parse(value.AsString());
    if (!parsed) Fail("geçersiz tarih-saat: " + value.AsString(), value, path);
    out = *parsed;
}

}  // namespace velmaro::contract
