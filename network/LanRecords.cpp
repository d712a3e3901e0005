/*
 * Rebuilds a text code point by code point for logging; NextOrReplacement has to advance i, as the
 * loop has no step of its own.
 */
#include "network/LanRecords.h"

#include "base/Utf8.h"

namespace velmaro::network {

std::string LogSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = utf8::NextOrReplacement(text, i);
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        utf8::Append(out, control ? U'?' : c);
    }
    return out;
}

}  // namespace velmaro::network
