/*
 * Converts bytes to URL-safe base64 text and back, moving bits through a small shift buffer.
 * Encoding writes no padding; decoding accepts text with or without it.
 */
#include "updates/B64.h"

#include "base/Errors.h"

namespace velmaro::updates {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Inverse of kAlphabet, so the two must change together; -1 marks a foreign character, '+' and '/'
// included.
int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

std::vector<std::uint8_t> B64::Decode(std::string_view text) {
    while (!text.empty() && text.back() == '=') {
        text.remove_suffix(1);
    }
    // A single leftover character holds 6 bits, too few for a byte.
    if (text.size() % 4 == 1) {
        throw InvalidDataError("base64url: geçersiz uzunluk");
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const int sextet = SextetOf(c);
        if (sextet < 0) {
            throw InvalidDataError("base64url: geçersiz karakter");
        }
        // Old bits may overflow out of the top, as at most 12 are pending: "TW" gives 19 * 64 + 22
        // = 1238, and 1238 >> 4 = 77.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(sextet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xff));
        }
    }
    return bytes;
}

// Empty text yields an empty vector, not nullopt.
std::optional<std::vector<std::uint8_t>> B64::TryDecode(std::string_view text) {
    try {
        return Decode(text);
    } catch (const InvalidDataError&) {
        return std::nullopt;
    }
}

std::string B64::Encode(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const std::uint8_t byte : bytes) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            text.push_back(kAlphabet[(buffer >> bits) & 0x3f]);
        }
    }
    // The last 2 or 4 bits are filled with zeros on the right: byte 77 becomes "TQ".
    if (bits > 0) {
        text.push_back(kAlphabet[(buffer << (6 - bits)) & 0x3f]);
    }
    return text;
}

}  // namespace velmaro::updates
