#pragma once

// A small, strict JSON module: a document tree (`Value`), a reader (`Parse`) and a
// writer (`Write`). Every file format of the system builds on it and picks its own
// reader and writer settings; nothing here depends on the process locale.
//
//   json::Value doc = json::Parse(text);                 // strict by default
//   const json::Value* name = doc.Find("name");          // nullptr when absent
//   std::string out = json::Write(doc, options);         // layout from WriteOptions

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Errors.h"

namespace velmaro::json {

class Value;
struct Member;
using Array = std::vector<Value>;
// Members keep the order of the document (or of insertion); a repeated name is kept
// as it came, and look-ups find the later occurrence.
using Object = std::vector<Member>;

// Where a value started in the text it was read from; zero for built values.
struct SourcePosition {
    std::size_t Line = 0;          // 1-based
    std::size_t BytePosition = 0;  // 0-based byte offset within the line

    bool operator==(const SourcePosition&) const = default;
};

// A JSON number. Read numbers keep their source text, so that each caller converts
// it at its own width (int64, float32 or float64) without a detour through another
// type. Built numbers keep the typed value and are formatted by the writer.
class Number {
public:
    enum class Kind { Integer, Float32, Float64, Text };

    Number() = default;
    explicit Number(int64_t value) : kind_(Kind::Integer), integer_(value) {}
    explicit Number(double value) : kind_(Kind::Float64), double_(value) {}
    explicit Number(float value) : kind_(Kind::Float32), float_(value) {}
    // A number token in JSON grammar; throws ArgumentError for anything else.
    static Number FromText(std::string text);

    Kind GetKind() const { return kind_; }
    // The source text of a read number; empty for a built one.
    const std::string& Text() const { return text_; }

    // Only an integer token (no fraction, no exponent) within range, or a built integer.
    int64_t ToInt64() const;
    int32_t ToInt32() const;
    // Rounded once, directly to the target width. A magnitude beyond the width's range
    // becomes an infinity of the same sign, one below it a zero of the same sign.
    double ToDouble() const;
    float ToFloat() const;

    bool operator==(const Number& other) const;

private:
    Kind kind_ = Kind::Integer;
    union {  // the one that kind_ names; a read number keeps only its text
        int64_t integer_ = 0;
        double double_;
        float float_;
    };
    std::string text_;
};

// A JSON fragment written verbatim by the writer, for forms that the writer's own
// settings do not produce (a text that must not be escaped, a number with fixed
// digits). The caller vouches that it is valid JSON. Never produced by the reader.
struct Raw {
    std::string Json;

    bool operator==(const Raw&) const = default;
};

class Value {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object, Raw };

    // Defined below `Member`: each of them may destroy `data_`, and so needs every
    // alternative of it complete.
    Value();
    Value(std::nullptr_t);
    Value(bool value);
    Value(int32_t value);
    Value(int64_t value);
    Value(double value);
    Value(float value);
    Value(json::Number value);
    Value(std::string value);
    Value(std::string_view value);
    Value(const char* value);
    Value(json::Array value);
    Value(json::Object value);
    Value(json::Raw value);

    Kind GetKind() const { return static_cast<Kind>(data_.index()); }
    bool IsNull() const { return GetKind() == Kind::Null; }
    bool IsBool() const { return GetKind() == Kind::Bool; }
    bool IsNumber() const { return GetKind() == Kind::Number; }
    bool IsString() const { return GetKind() == Kind::String; }
    bool IsArray() const { return GetKind() == Kind::Array; }
    bool IsObject() const { return GetKind() == Kind::Object; }

    // Typed access; a value of another kind throws InvalidDataError.
    bool AsBool() const;
    const json::Number& AsNumber() const;
    const std::string& AsString() const;
    const json::Array& AsArray() const;
    json::Array& AsArray();
    const json::Object& AsObject() const;
    json::Object& AsObject();
    const json::Raw& AsRaw() const;

    // The value of the last member with this exact name, or nullptr when there is none
    // or this is not an object.
    const Value* Find(std::string_view name) const;
    // Appends a member (this must be an object; a null value becomes an empty object).
    Value& Add(std::string name, Value value);

    const SourcePosition& Position() const { return position_; }
    void SetPosition(SourcePosition position) { position_ = position; }

    // Structural equality; positions are not compared.
    bool operator==(const Value& other) const;

private:
    std::variant<std::monostate, bool, json::Number, std::string, json::Array, json::Object, json::Raw> data_;
    SourcePosition position_;
};

struct Member {
    std::string Name;
    Value Val;

    bool operator==(const Member&) const = default;
};

inline Value::Value() = default;
inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool value) : data_(value) {}
inline Value::Value(int32_t value) : data_(json::Number(int64_t{value})) {}
inline Value::Value(int64_t value) : data_(json::Number(value)) {}
inline Value::Value(double value) : data_(json::Number(value)) {}
inline Value::Value(float value) : data_(json::Number(value)) {}
inline Value::Value(json::Number value) : data_(std::move(value)) {}
inline Value::Value(std::string value) : data_(std::move(value)) {}
inline Value::Value(std::string_view value) : data_(std::string(value)) {}
inline Value::Value(const char* value) : data_(std::string(value)) {}
inline Value::Value(json::Array value) : data_(std::move(value)) {}
inline Value::Value(json::Object value) : data_(std::move(value)) {}
inline Value::Value(json::Raw value) : data_(std::move(value)) {}

inline bool Value::operator==(const Value& other) const {
    return data_ == other.data_;
}

// A malformed document, or a value that does not fit where it was read. Carries where
// the fault is: a path from the root ("$.items[2].name") when known, and the position.
class ReadError : public InvalidDataError {
public:
    ReadError(const std::string& reason, std::string path, SourcePosition position);

    const std::string& Path() const { return path_; }
    const SourcePosition& Position() const { return position_; }

private:
    std::string path_;
    SourcePosition position_;
};

struct ReadOptions {
    // Containers nested deeper than this fail; this also bounds the recursion.
    int MaxDepth = 64;
    // A UTF-8 byte-order mark at the start: skipped when true, an error when false.
    bool SkipByteOrderMark = false;
    bool AllowComments = false;        // "//" and "/* */" as white space
    bool AllowTrailingCommas = false;  // "[1,]" and "{"a":1,}"

    bool operator==(const ReadOptions&) const = default;
};

// Reads exactly one JSON value surrounded by optional white space. The text must be
// valid UTF-8; escapes are decoded to UTF-8 (surrogate pairs joined, a lone surrogate
// fails). Throws ReadError.
Value Parse(std::string_view text, const ReadOptions& options = {});

enum class Escaping {
    // Pure ASCII output: every character outside U+0020..U+007E and each of
    // " & ' + < > \ ` as \uXXXX (upper-case hex), except the short escapes
    // \b \t \n \f \r and \\ .
    AsciiStrict,
    // Only what JSON requires: \" \\ and control characters; everything else,
    // non-ASCII included, is written as UTF-8.
    Minimal,
};

struct WriteOptions {
    // Each nesting level indents by this; items of a non-empty container start on a
    // new line. When false, the whole document is one line with no white space other
    // than NameSeparator.
    bool Indented = true;
    std::string Indent = "  ";
    std::string LineEnd = "\r\n";
    std::string NameSeparator = ": ";
    bool FinalLineEnd = false;
    Escaping Escape = Escaping::AsciiStrict;
    // Floats are written in the shortest form that reads back to the same value at
    // their own width, with the decimal exponent e in scientific form "d.dddE+XX"
    // when e <= -5 or e >= max(significant digits, threshold), else in plain digits.
    // NaN and the infinities become the strings "NaN", "Infinity" and "-Infinity".
    int Float64ExponentThreshold = 17;
    int Float32ExponentThreshold = 9;
    // Containers nested deeper than this make the write fail with ArgumentError.
    int MaxDepth = 64;

    bool operator==(const WriteOptions&) const = default;
};

std::string Write(const Value& value, const WriteOptions& options = {});

// The text of a JSON string (with its quotation marks) as the writer produces it.
std::string QuoteString(std::string_view text, Escaping escaping);
// A float as the writer produces it (without quotation marks for non-finite values).
std::string FormatFloat64(double value, int exponentThreshold = 17);
std::string FormatFloat32(float value, int exponentThreshold = 9);

}  // namespace velmaro::json
