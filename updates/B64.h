#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro::updates {

// Base64url (RFC 4648 section 5) as envelopes carry it: "-" and "_" in place of
// "+" and "/", written without trailing "=".
class B64 {
public:
    // Trailing "=" are dropped before decoding; anything else outside the alphabet,
    // or an impossible length, throws InvalidDataError.
    static std::vector<std::uint8_t> Decode(std::string_view text);
    static std::optional<std::vector<std::uint8_t>> TryDecode(std::string_view text);
    static std::string Encode(const std::vector<std::uint8_t>& bytes);
};

}  // namespace velmaro::updates
