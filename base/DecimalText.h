#pragma once

// Numbers in texts that people read (report details, notes): a full stop as the
// decimal mark whatever the process locale, halves rounded away from zero.

#include <optional>
#include <string>

namespace velmaro {

struct DecimalText {
    // Exactly `decimals` digits after the mark ("0", "0.0", "0.00").
    static std::string Fixed(double value, int decimals);
    // As Fixed with a sign in front; zero (also a value that rounds to zero) takes "+".
    static std::string Signed(double value, int decimals);
    // At most one decimal without a trailing zero ("0.#"); nothing for no value.
    static std::string UpToOneDecimal(std::optional<double> value);
};

}  // namespace velmaro
