#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace velmaro::imaging {

// Float to int32 by truncation toward zero, saturating at the int32 range; NaN
// gives 0. A plain static_cast is undefined for NaN and out-of-range values.
inline int32_t TruncateToInt32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

}  // namespace velmaro::imaging
