#include "base/DecimalText.h"

#include <charconv>
#include <cmath>

#include "base/Rounding.h"

namespace velmaro {

namespace {

double RoundAway(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return Rounding::HalfAwayFromZero(value * scale) / scale;
}

std::string Format(double value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
    std::string text(buffer, end);
    if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-') text.erase(0, 1);
    return text;
}

}  // namespace

std::string DecimalText::Fixed(double value, int decimals) {
    return Format(RoundAway(value, decimals), decimals);
}

std::string DecimalText::Signed(double value, int decimals) {
    const double rounded = RoundAway(value, decimals);
    if (std::isnan(rounded)) return "NaN";
    const std::string digits = Format(std::fabs(rounded), decimals);
    return (rounded < 0 ? "-" : "+") + digits;
}

std::string DecimalText::UpToOneDecimal(std::optional<double> value) {
    if (!value) return "";
    std::string text = Fixed(*value, 1);
    if (text.size() >= 2 && text.ends_with(".0")) text.resize(text.size() - 2);
    return text;
}

}  // namespace velmaro
