/*
 * Splits a positive finite number into its shortest round-trip digits and a decimal exponent, then
 * lays these out as fixed or scientific text. Both overloads of Of share one template that keeps
 * the argument's type, so a float gets the digits that identify it among floats, not the longer
 * ones of its widened double. The layouts append to the caller's string and leave its earlier
 * content in place.
 */
#include "base/ShortestDecimal.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace velmaro {
namespace {

template <typename T>
ShortestDecimal DigitsOf(T magnitude) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    std::size_t e = text.find('e');
    ShortestDecimal decimal;
    for (char c : text.substr(0, e)) {
        // Dropping the point leaves bare digits: 1500 prints as 1.5e+03 and gives "15", Count 2,
        // Exponent 3.
        if (c != '.') decimal.Digits[decimal.Count++] = c;
    }
    std::string_view exponent = text.substr(e + 1);
    // from_chars accepts a leading minus but not a plus.
    if (exponent[0] == '+') exponent.remove_prefix(1);
    std::from_chars(exponent.data(), exponent.data() + exponent.size(), decimal.Exponent);
    return decimal;
}

}  // namespace

ShortestDecimal ShortestDecimal::Of(double magnitude) {
    return DigitsOf(magnitude);
}

ShortestDecimal ShortestDecimal::Of(float magnitude) {
    return DigitsOf(magnitude);
}

void ShortestDecimal::AppendFixed(std::string& out) const {
    const auto count = static_cast<std::size_t>(Count);
    if (Exponent < 0) {
        out += "0.";
        // 0.0012 has the digits 12 and exponent -3, so two zeros follow the point.
        out.append(static_cast<std::size_t>(-Exponent - 1), '0');
        out.append(Digits, count);
        return;
    }
    const auto integerDigits = static_cast<std::size_t>(Exponent) + 1;
    if (count <= integerDigits) {
        out.append(Digits, count);
        // Zeros fill the places up to the units: 15 with exponent 3 needs four integer digits, so
        // two are added.
        out.append(integerDigits - count, '0');
        return;
    }
    out.append(Digits, integerDigits);
    out += '.';
    out.append(Digits + integerDigits, count - integerDigits);
}

void ShortestDecimal::AppendScientific(std::string& out) const {
    out += Digits[0];
    if (Count > 1) {
        out += '.';
        out.append(Digits + 1, static_cast<std::size_t>(Count - 1));
    }
    out += Exponent < 0 ? "E-" : "E+";
    const int magnitude = std::abs(Exponent);
    if (magnitude < 10) out += '0';
    char digits[8];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, magnitude).ptr);
}

}  // namespace velmaro
