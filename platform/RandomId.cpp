/*
 * Makes random GUID text. Sixteen random bytes get their version and variant bits, become 32
 * hexadecimal digits, and are cut into groups of 8, 4, 4, 4 and 12 for the hyphenated form.
 */
#include "platform/RandomId.h"

#include <array>
#include <cstdint>

#include "platform/Random.h"

namespace velmaro::platform {

std::string RandomId::GuidDigits() {
    std::array<std::uint8_t, 16> bytes{};
    FillRandom(bytes);
    // The high half becomes 4, so 0xA7 turns into 0x47 and the 13th digit is "4".
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(32);
    for (std::uint8_t b : bytes) {
        hex.push_back(Digits[b >> 4]);
        hex.push_back(Digits[b & 0x0F]);
    }
    return hex;
}

std::string RandomId::Guid() {
    std::string digits = GuidDigits();
    return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" + digits.substr(16, 4) +
           "-" + digits.substr(20);
}

}  // namespace velmaro::platform
