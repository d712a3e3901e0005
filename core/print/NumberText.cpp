#include "core/print/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace velmaro::print {

namespace {

// The shortest round-trip digits and the decimal exponent of the first digit.
struct Digits {
    bool Negative = false;
    std::string Mantissa;  // digits without the point
    int Exponent = 0;
};

Digits ShortestDigits(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const std::string text(buffer, end);
    Digits digits;
    std::size_t i = 0;
    if (text[i] == '-') {
        digits.Negative = true;
        ++i;
    }
    const std::size_t e = text.find('e');
    for (; i < e; ++i) {
        if (text[i] != '.') digits.Mantissa += text[i];
    }
    digits.Exponent = std::atoi(text.c_str() + e + 1);
    return digits;
}

std::string Scientific(const Digits& d) {
    std::string text = d.Mantissa.substr(0, 1);
    if (d.Mantissa.size() > 1) text += "." + d.Mantissa.substr(1);
    const int magnitude = std::abs(d.Exponent);
    text += d.Exponent < 0 ? "E-" : "E+";
    if (magnitude < 10) text += "0";
    return text + std::to_string(magnitude);
}

std::string Fixed(const Digits& d) {
    const int integerDigits = d.Exponent + 1;
    if (integerDigits <= 0) {
        return "0." + std::string(static_cast<std::size_t>(-integerDigits), '0') + d.Mantissa;
    }
    std::string mantissa = d.Mantissa;
    if (static_cast<int>(mantissa.size()) <= integerDigits) {
        return mantissa + std::string(static_cast<std::size_t>(integerDigits) - mantissa.size(), '0');
    }
    return mantissa.substr(0, static_cast<std::size_t>(integerDigits)) + "." +
           mantissa.substr(static_cast<std::size_t>(integerDigits));
}

}  // namespace

std::string NumberText::Shortest(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "∞" : "-∞";
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    const Digits digits = ShortestDigits(value);
    const std::string body = digits.Exponent >= 15 || digits.Exponent < -4 ? Scientific(digits) : Fixed(digits);
    return digits.Negative ? "-" + body : body;
}

std::string NumberText::UpTo(double value, int decimals) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) return Shortest(value);
    const double scale = std::pow(10.0, decimals);
    // Rounds the shortest decimal form, so 1.005 is seen as written and not as
    // its binary neighbour 1.00499999...
    const Digits digits = ShortestDigits(value);
    const std::string shifted = std::string(digits.Negative ? "-" : "") + "0." + digits.Mantissa + "e" +
                                std::to_string(digits.Exponent + 1 + decimals);
    const double scaled = std::strtod(shifted.c_str(), nullptr);
    const double rounded = std::round(scaled) / scale;
    if (rounded == 0) return "0";
    return Shortest(rounded);
}

}  // namespace velmaro::print
