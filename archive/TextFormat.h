#pragma once

#include <cstdint>
#include <string>

namespace velmaro::archive {

// Locale-free number formatting for the archive's user texts.
struct TextFormat {
    // Rounds halves to even; NaN gives 0 and values beyond the range saturate.
    static std::int64_t RoundHalfEven(double value);
    static std::string Integer(std::int64_t value);
};

}  // namespace velmaro::archive
