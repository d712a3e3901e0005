#pragma once

// UTF-8 decoding and encoding without the process locale: the one decoder that
// the JSON module, search folding, job numbers and version texts share.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmaro::utf8 {

constexpr char32_t Invalid = 0xFFFFFFFF;
constexpr char32_t Replacement = 0xFFFD;

// Decodes the code point at text[i] and advances i past it. Returns Invalid (and
// advances by one byte) for a malformed, overlong or surrogate sequence.
char32_t Next(std::string_view text, std::size_t& i);

// As Next, with U+FFFD in place of each malformed byte.
inline char32_t NextOrReplacement(std::string_view text, std::size_t& i) {
    const char32_t c = Next(text, i);
    return c == Invalid ? Replacement : c;
}

void Append(std::string& out, char32_t codePoint);

}  // namespace velmaro::utf8
