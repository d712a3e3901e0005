#pragma once

// The one JSON context of the core documents. Through it, and only through it, the
// five root documents are written and read:
//
//   SpecFile          photo specifications "specs.json" (compiled in, read from a stream)
//   ScoreConfig       shot-score configuration "scoring.json" (compiled in, read from a stream)
//   ModelManifest     model manifest "models.json" (compiled in, read from a stream)
//   Recipe            processing recipe "tarif.json" (written and read as text)
//   ComplianceReport  "<spec id>_uyum.json" (text and UTF-8 bytes)
//
// Written documents are indented by two spaces with CR LF line ends and no final line
// end, leave null members out, write floats in their shortest form at their own width
// (non-finite ones as "NaN", "Infinity", "-Infinity") and are pure ASCII. Reading is
// strict: no comments, trailing commas or numbers in strings, nesting at most 64 deep;
// member names match case-sensitively, unknown members are skipped, and of a repeated
// member the later one wins. A document that is the literal null reads as no value.

#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Json.h"
#include "core/contracts/ContractIo.h"

namespace velmaro {

// Marks the root documents; specialised beside each root type's member table.
template <typename T>
inline constexpr bool IsCoreRoot = false;

template <typename T>
concept CoreRoot = IsCoreRoot<T> && contract::Described<T>;

class CoreJson {
public:
    static const json::WriteOptions& WriterSettings();
    static const json::ReadOptions& ReaderSettings();

    template <CoreRoot T>
    static std::string ToText(const T& value) {
        return json::Write(contract::ToValue(value), WriterSettings());
    }

    // UTF-8 without a byte-order mark.
    template <CoreRoot T>
    static std::vector<uint8_t> ToUtf8Bytes(const T& value) {
        std::string text = ToText(value);
        return std::vector<uint8_t>(text.begin(), text.end());
    }

    // A byte-order mark at the start of text or of a byte buffer is an error.
    template <CoreRoot T>
    static std::optional<T> FromText(std::string_view text) {
        return FromTree<T>(json::Parse(text, ReaderSettings()));
    }

    template <CoreRoot T>
    static std::optional<T> FromUtf8Bytes(std::span<const uint8_t> bytes) {
        return FromText<T>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    // A UTF-8 byte-order mark at the start of a stream is skipped.
    template <CoreRoot T>
    static std::optional<T> FromStream(std::istream& stream) {
        json::ReadOptions options = ReaderSettings();
        options.SkipByteOrderMark = true;
        return FromTree<T>(json::Parse(ReadAll(stream), options));
    }

private:
    static std::string ReadAll(std::istream& stream);

    template <typename T>
    static std::optional<T> FromTree(const json::Value& tree) {
        if (tree.IsNull()) return std::nullopt;
        return contract::FromTree<T>(tree);
    }
};

}  // namespace velmaro
