/*
 * Rounds through the shared helper and prints integers with to_chars, which ignores the locale.
 */
#include "archive/TextFormat.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/Rounding.h"

namespace velmaro::archive {

std::int64_t TextFormat::RoundHalfEven(double value) {
    return TruncateToInt64(Rounding::HalfToEven(value));
}

std::string TextFormat::Integer(std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot fail.
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    return std::string(digits, end);
}

}  // namespace velmaro::archive
