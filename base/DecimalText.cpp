/*
 * Writes doubles as readable text by two routes, both rounding halves away from zero. Fixed and
 * Signed scale the binary value, round it and print a set number of decimals. UpTo rounds the
 * shortest decimal digits instead and prints no more decimals than needed.
 */
#include "base/DecimalText.h"

#include <charconv>
#include <cmath>

#include "base/Rounding.h"
#include "base/ShortestDecimal.h"

namespace velmaro {

namespace {

double RoundAway(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return Rounding::HalfAwayFromZero(value * scale) / scale;
}

std::string Format(double value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // The largest double has 309 digits before the point; with sign and point, 89 decimals still
    // fit.
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
    std::string text(buffer, end);
    // Text made only of a minus, zeros and a point is a negative zero: "-0.00" becomes "0.00".
    if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-') text.erase(0, 1);
    return text;
}

}  // namespace

std::string DecimalText::Fixed(double value, int decimals) {
    return Format(RoundAway(value, decimals), decimals);
}

std::string DecimalText::Signed(double value, int decimals) {
    const double rounded = RoundAway(value, decimals);
    // NaN fails the comparison below and would otherwise come out as "+NaN".
    if (std::isnan(rounded)) return "NaN";
    const std::string digits = Format(std::fabs(rounded), decimals);
    return (rounded < 0 ? "-" : "+") + digits;
}

std::string DecimalText::UpTo(double value, int decimals) {
    if (!std::isfinite(value)) return Format(value, 0);
    if (value == 0) return "0";
    const ShortestDecimal digits = ShortestDecimal::Of(std::fabs(value));
    const char* sign = value < 0 ? "-" : "";
    std::string text;
    if (std::fabs(value) >= 1e15) {
        digits.AppendFixed(text);
        return sign + text;
    }
    // The digits as written, moved `decimals` places to the left of the point.
    const std::string shifted = std::string(sign) + "0." + std::string(digits.Digits, digits.Count) + "e" +
                                std::to_string(digits.Exponent + 1 + decimals);
    // For 1.005 and two decimals the text is "0.1005e3", read as 100.5; that rounds to 101 and
    // gives 1.01. Multiplying the double by 100 would land just below 100.5.
    double scaled = 0;
    std::from_chars(shifted.data(), shifted.data() + shifted.size(), scaled);
    const double rounded = Rounding::HalfAwayFromZero(scaled) / std::pow(10.0, decimals);
    // Also drops the sign of a small negative: -0.004 at two decimals gives "0".
    if (rounded == 0) return "0";
    ShortestDecimal::Of(std::fabs(rounded)).AppendFixed(text);
    return (rounded < 0 ? "-" : "") + text;
}

std::string DecimalText::UpToOneDecimal(std::optional<double> value) {
    if (!value) return "";
    return UpTo(*value, 1);
}

}  // namespace velmaro
