#pragma once

#include <string>

namespace velmaro::print {

// Locale-free number texts of the print records, layouts and printer messages.
struct NumberText {
    // The shortest text that reads back to the same double: fixed notation for
    // decimal exponents from -4 to 14, else "d.dddE+XX" ("2", "1.5", "1E+16").
    static std::string Shortest(double value);
    // At most `decimals` decimals, halves away from zero, no trailing zeros:
    // the patterns "0.##" (decimals 2) and "0.#" (decimals 1).
    static std::string UpTo(double value, int decimals);
};

}  // namespace velmaro::print
