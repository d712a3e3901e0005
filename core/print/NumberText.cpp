/*
 * Formats doubles for messages and record texts, with UpTo falling back to Shortest for values it
 * does not round.
 */
#include "core/print/NumberText.h"

#include <cmath>

#include "base/DecimalText.h"
#include "base/ShortestDecimal.h"

namespace velmaro::print {

std::string NumberText::Shortest(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "∞" : "-∞";
    // Zero is settled here, keeping its sign, before any digits are generated.
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    const ShortestDecimal digits = ShortestDecimal::Of(std::fabs(value));
    std::string text = value < 0 ? "-" : "";
    if (digits.Exponent >= 15 || digits.Exponent < -4) {
        digits.AppendScientific(text);
    } else {
        digits.AppendFixed(text);
    }
    return text;
}

std::string NumberText::UpTo(double value, int decimals) {
    // NaN, infinities and magnitudes from 1e15 up skip the rounding.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) return Shortest(value);
    return DecimalText::UpTo(value, decimals);
}

}  // namespace velmaro::print
