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
    // At most `decimals` decimals without trailing zeros ("0.##" for 2). The value is
    // rounded as its shortest decimal form reads, so 1.005 gives "1.01" and not the
    // "1" of its binary neighbour 1.00499999...; magnitudes from 1e15 on, which
    // carry no such fraction, are written whole.
    static std::string UpTo(double value, int decimals);
    // UpTo one decimal ("0.#"); nothing for no value.
    static std::string UpToOneDecimal(std::optional<double> value);
};

}  // namespace velmaro
