/*
 * Turns key bytes into padded Base64 text and back. Both directions work on groups of three bytes
 * and four characters, joined in one 24-bit number. Decoding is strict, so a mistyped character or
 * a short key gives nothing instead of a wrong key.
 */
#include "app/services/LanKey.h"

#include <array>

#include "base/AsciiText.h"
#include "platform/Random.h"

namespace velmaro::app {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The -1 also covers '=', which is how Decode refuses padding in a wrong place.
int ValueOf(char c) {
    const auto at = kAlphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::string LanKey::NewText() {
    std::vector<std::uint8_t> bytes(GeneratedBytes);
    platform::FillRandom(bytes);
    return Encode(bytes);
}

std::string LanKey::Encode(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    // 32 bytes make ten full groups and one with 2 bytes left. That last one gives three
    // characters and one '=', so the text has 44 characters.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (left > 1) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (left > 2) group |= bytes[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        text += left > 2 ? kAlphabet[group & 63] : '=';
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> LanKey::Decode(std::string_view text) {
    text = ascii::Trim(text);
    // Whole groups of four are what lets the loop read text[i + 3] without a check.
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::array<int, 4> values{};
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && last && k >= 2) {
                ++padding;
                values[k] = 0;
                continue;
            }
            if (padding > 0) return std::nullopt;  // data after padding
            values[k] = ValueOf(c);
            if (values[k] < 0) return std::nullopt;
        }
        const std::uint32_t group =
            (static_cast<std::uint32_t>(values[0]) << 18) | (static_cast<std::uint32_t>(values[1]) << 12) |
            (static_cast<std::uint32_t>(values[2]) << 6) | static_cast<std::uint32_t>(values[3]);
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        // One '=' leaves two bytes and two leave one: the group "QUI=" gives 0x41 and 0x42.
        if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(group));
    }
    if (bytes.size() < MinBytes) return std::nullopt;
    return bytes;
}

}  // namespace velmaro::app
