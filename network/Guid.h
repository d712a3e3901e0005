#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmaro::network {

// A PC id. The bytes are kept in the order of the canonical text, so that
// comparing them byte by byte orders ids exactly as their lower-case texts.
struct Guid {
    std::array<std::uint8_t, 16> Bytes{};

    auto operator<=>(const Guid&) const = default;
    bool operator==(const Guid&) const = default;

    bool IsEmpty() const { return *this == Guid{}; }
    // "00112233-4455-6677-8899-aabbccddeeff"
    std::string ToString() const;
    // The 36-character hyphenated form, either case; nothing for any other text.
    static std::optional<Guid> Parse(std::string_view text);
    // A random (version 4) id.
    static Guid NewRandom();

    // The 16 bytes of the common GUID memory layout: the first group as a
    // little-endian 32-bit value, the next two as little-endian 16-bit values,
    // then the last eight bytes in order.
    std::array<std::uint8_t, 16> ToWire() const;
    static Guid FromWire(std::span<const std::uint8_t, 16> wire);
};

}  // namespace velmaro::network
