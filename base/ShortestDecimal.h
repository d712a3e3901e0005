#pragma once

// The shortest decimal digits that read back to the same binary value, and the two
// layouts the number texts of the system are made of: fixed ("0.0012", "1500") and
// scientific ("1.5E+16", "1E-05"). Which layout a text takes is the caller's rule.

#include <string>

namespace velmaro {

struct ShortestDecimal {
    char Digits[32] = {};  // significant digits, no point, no sign
    int Count = 0;
    int Exponent = 0;  // decimal exponent of the first digit

    // `magnitude` must be finite and greater than zero.
    static ShortestDecimal Of(double magnitude);
    static ShortestDecimal Of(float magnitude);

    void AppendFixed(std::string& out) const;
    // "d.dddE+XX": at least two exponent digits.
    void AppendScientific(std::string& out) const;
};

}  // namespace velmaro
