/*
 * Converts ids between their text, the bytes in text order and the wire layout. Parse and ToString
 * work on pairs of hex digits, while ToWire and FromWire move whole bytes through one shared
 * position table.
 */
#include "network/Guid.h"

#include "platform/RandomId.h"

namespace velmaro::network {

namespace {

// Wire position of each text-order byte: the first three groups are reversed.
constexpr std::array<int, 16> kWireOrder = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsDashPosition(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

}  // namespace

std::string Guid::ToString() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < Bytes.size(); ++i) {
        // Dashes go before bytes 4, 6, 8 and 10, which puts them at text positions 8, 13, 18 and
        // 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kDigits[Bytes[i] >> 4];
        text += kDigits[Bytes[i] & 0xF];
    }
    return text;
}

std::optional<Guid> Guid::Parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Guid id;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (IsDashPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = HexValue(text[i]);
        // i + 1 stays inside the text: the runs between dashes hold 8, 4, 4, 4 and 12 digits, all
        // even, so the last pair is at 34 and 35.
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        id.Bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return id;
}

Guid Guid::NewRandom() {
    return *Parse(platform::RandomId::Guid());
}

// An id starting 00112233-4455-6677 goes out as 33 22 11 00 55 44 77 66; the last eight bytes keep
// their places.
std::array<std::uint8_t, 16> Guid::ToWire() const {
    std::array<std::uint8_t, 16> wire{};
    for (std::size_t i = 0; i < Bytes.size(); ++i)
        wire[kWireOrder[i]] = Bytes[i];
    return wire;
}

Guid Guid::FromWire(std::span<const std::uint8_t, 16> wire) {
    Guid id;
    for (std::size_t i = 0; i < id.Bytes.size(); ++i)
        id.Bytes[i] = wire[kWireOrder[i]];
    return id;
}

}  // namespace velmaro::network
