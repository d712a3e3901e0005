// The writer behind json::Write: layout, escaping and number forms from WriteOptions.

#include <charconv>
#include <cmath>

#include "base/Json.h"
#include "base/JsonFloat.h"
#include "base/Utf8.h"

namespace velmaro::json {
namespace {

// Turns a Value tree into JSON text by appending to a single string. Writer::WriteValue chooses
// the form for each kind and recurses through WriteContainer, which handles brackets, commas, line
// breaks and the depth limit. Strings and member names go through AppendQuoted, which copies runs
// of plain bytes and hands other characters to AppendStrict or AppendMinimal. QuoteString uses the
// same path, so its result matches what the writer puts into a document.
constexpr char HexDigits[] = "0123456789ABCDEF";

void AppendUnitEscape(std::string& out, unsigned unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += HexDigits[(unit >> shift) & 0xF];
}

bool AppendShortEscape(std::string& out, char32_t c) {
    switch (c) {
        case '\b': out += "\\b"; return true;
        case '\t': out += "\\t"; return true;
        case '\n': out += "\\n"; return true;
        case '\f': out += "\\f"; return true;
        case '\r': out += "\\r"; return true;
        case '\\': out += "\\\\"; return true;
        default: return false;
    }
}

constexpr bool NeedsStrictEscape(char32_t c) {
    if (c < 0x20 || c > 0x7E) return true;
    return std::u32string_view(U"\"&'+<>\\`").find(c) != std::u32string_view::npos;
}

void AppendStrict(std::string& out, char32_t c) {
    if (!NeedsStrictEscape(c)) {
        out += static_cast<char>(c);
    } else if (AppendShortEscape(out, c)) {
    } else if (c >= 0x10000) {
        char32_t offset = c - 0x10000;
        AppendUnitEscape(out, 0xD800 + (offset >> 10));
        AppendUnitEscape(out, 0xDC00 + (offset & 0x3FF));
    } else {
        AppendUnitEscape(out, c);
    }
}

void AppendMinimal(std::string& out, char32_t c) {
    if (c == '"') {
        out += "\\\"";
    } else if (AppendShortEscape(out, c)) {
    } else if (c < 0x20) {
        AppendUnitEscape(out, c);
    } else {
        utf8::Append(out, c);
    }
}

// Bytes that the writer may copy as they stand under each escaping: printable
// ASCII other than the characters that escaping replaces. Everything else goes
// through the character-by-character path.
struct PlainBytes {
    bool Strict[256] = {};
    bool Minimal[256] = {};

    // Bytes outside this range stay false, so control characters, DEL and every byte of a
    // multi-byte sequence take the slow path. The strict table is derived from NeedsStrictEscape,
    // so the two cannot drift apart.
    constexpr PlainBytes() {
        for (int c = 0x20; c < 0x7F; ++c) {
            Strict[c] = !NeedsStrictEscape(static_cast<char32_t>(c));
            Minimal[c] = c != '"' && c != '\\';
        }
    }
};

constexpr PlainBytes Plain;

// Appends the quoted text; runs of plain bytes are copied in one step.
void AppendQuoted(std::string& out, std::string_view text, Escaping escaping) {
    const bool* plain = escaping == Escaping::AsciiStrict ? Plain.Strict : Plain.Minimal;
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        std::size_t run = i;
        while (run < text.size() && plain[static_cast<unsigned char>(text[run])])
            ++run;
        out.append(text.data() + i, run - i);
        i = run;
        if (i == text.size()) break;
        // This call moves i past the character; the loop has no other step for bytes that are not
        // plain.
        const char32_t c = utf8::NextOrReplacement(text, i);
        if (escaping == Escaping::AsciiStrict) {
            AppendStrict(out, c);
        } else {
            AppendMinimal(out, c);
        }
    }
    out += '"';
}

class Writer {
public:
    explicit Writer(const WriteOptions& options) : options_(options) {}

    // Moves the buffer out, so a Writer serves one document.
    std::string Finish(const Value& root) {
        WriteValue(root, 0);
        if (options_.FinalLineEnd) out_ += options_.LineEnd;
        return std::move(out_);
    }

private:
    void NewLine(int level) {
        if (!options_.Indented) return;
        out_ += options_.LineEnd;
        for (int k = 0; k < level; ++k)
            out_ += options_.Indent;
    }

    void WriteNumber(const Number& number) {
        switch (number.GetKind()) {
            case Number::Kind::Integer: {
                // The longest int64 takes 20 characters with its sign, so to_chars cannot run out
                // of room and its error code needs no check.
                char digits[24];
                out_.append(digits, std::to_chars(digits, digits + sizeof digits, number.ToInt64()).ptr);
                return;
            }
            // A read number goes out exactly as it came in, untouched by the exponent thresholds.
            case Number::Kind::Text: out_ += number.Text(); return;
            case Number::Kind::Float64: WriteFloat(number.ToDouble(), options_.Float64ExponentThreshold); return;
            case Number::Kind::Float32: WriteFloat(number.ToFloat(), options_.Float32ExponentThreshold); return;
        }
    }

    // Non-finite values are written as strings.
    template <typename T>
    void WriteFloat(T value, int exponentThreshold) {
        const bool finite = std::isfinite(value);
        if (!finite) out_ += '"';
        // T selects the overload, so a float is shortened at its own width: 0.1f gives 0.1, not
        // the longer digits of its value as a double.
        AppendFloat(out_, value, exponentThreshold);
        if (!finite) out_ += '"';
    }

    template <typename Items, typename WriteItem>
    void WriteContainer(const Items& items, char open, char close, int level, WriteItem writeItem) {
        // Levels start at 0, so a limit of 64 admits 64 nested containers, as in the reader. Empty
        // containers count too.
        if (level >= options_.MaxDepth) {
            throw ArgumentError("JSON derinliği " + std::to_string(options_.MaxDepth) + " sınırını aşıyor");
        }
        out_ += open;
        // Leaves before any NewLine, so an empty container stays "[]" or "{}" even in indented
        // output.
        if (items.empty()) {
            out_ += close;
            return;
        }
        bool first = true;
        for (const auto& item : items) {
            if (!first) out_ += ',';
            first = false;
            NewLine(level + 1);
            writeItem(item);
        }
        // Back at the container's own level, so the closing character lines up with the line that
        // opened it.
        NewLine(level);
        out_ += close;
    }

    void WriteValue(const Value& value, int level) {
        switch (value.GetKind()) {
            case Value::Kind::Null: out_ += "null"; return;
            case Value::Kind::Bool: out_ += value.AsBool() ? "true" : "false"; return;
            case Value::Kind::Number: WriteNumber(value.AsNumber()); return;
            case Value::Kind::String: AppendQuoted(out_, value.AsString(), options_.Escape); return;
            // Copied without escaping or re-indenting; line breaks inside the fragment keep their
            // own layout.
            case Value::Kind::Raw: out_ += value.AsRaw().Json; return;
            case Value::Kind::Array:
                WriteContainer(value.AsArray(), '[', ']', level,
                               [&](const Value& item) { WriteValue(item, level + 1); });
                return;
            case Value::Kind::Object:
                WriteContainer(value.AsObject(), '{', '}', level, [&](const Member& member) {
                    AppendQuoted(out_, member.Name, options_.Escape);
                    out_ += options_.NameSeparator;
                    WriteValue(member.Val, level + 1);
                });
                return;
        }
    }

    const WriteOptions& options_;
    std::string out_;
};

}  // namespace

std::string QuoteString(std::string_view text, Escaping escaping) {
    std::string out;
    // Room for the text and both quotation marks, enough when nothing needs escaping; otherwise
    // the string grows.
    out.reserve(text.size() + 2);
    AppendQuoted(out, text, escaping);
    return out;
}

std::string Write(const Value& value, const WriteOptions& options) {
    return Writer(options).Finish(value);
}

}  // namespace velmaro::json
