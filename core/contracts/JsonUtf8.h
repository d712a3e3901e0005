#pragma once

// UTF-8 helpers shared by the JSON reader and writer.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmaro::json::utf8 {

constexpr char32_t Invalid = 0xFFFFFFFF;

// Decodes the code point at text[i] and advances i past it. Returns Invalid (and
// advances by one byte) for a malformed, overlong or surrogate sequence.
char32_t Next(std::string_view text, std::size_t& i);

void Append(std::string& out, char32_t codePoint);

}  // namespace velmaro::json::utf8
