#include "archive/TextFormat.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace velmaro::archive {

std::int64_t TextFormat::RoundHalfEven(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    double floor = std::floor(value);
    double diff = value - floor;
    double rounded = floor;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0)) {
        rounded = floor + 1.0;
    }
    if (rounded >= 9.2233720368547758e18) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (rounded <= -9.2233720368547758e18) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(rounded);
}

std::string TextFormat::Integer(std::int64_t value) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    return std::string(digits, end);
}

}  // namespace velmaro::archive
