#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro::app {

// The studio's shared LAN key as the settings keep it: standard Base64 with
// padding. Every PC of a studio must hold the same text, so the operator can
// read it on one PC and type it on the others.
struct LanKey {
    static constexpr std::size_t GeneratedBytes = 32;
    // Shorter keys would make the packet check guessable.
    static constexpr std::size_t MinBytes = 16;

    // A new key from the secure random source.
    static std::string NewText();
    // The key's bytes; nothing for text that is not Base64 or holds fewer than
    // MinBytes bytes. White space around the text (a pasted key) is ignored.
    static std::optional<std::vector<std::uint8_t>> Decode(std::string_view text);
    static std::string Encode(const std::vector<std::uint8_t>& bytes);
};

}  // namespace velmaro::app
