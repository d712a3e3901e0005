/*
 * Clips and scales integer rectangles; Scale rounds outward so that the result still covers every
 * partly touched pixel.
 */
#include "core/imaging/RectI.h"

#include <algorithm>
#include <cmath>

#include "base/Rounding.h"

namespace velmaro::imaging {

RectI RectI::Intersect(const RectI& other) const {
    const int32_t left = std::max(Left, other.Left);
    const int32_t top = std::max(Top, other.Top);
    // 0..10 against 20..30 gives left 20, and the smaller right edge, 10, is lifted to 20.
    return {left, top, std::max(left, std::min(Right, other.Right)), std::max(top, std::min(Bottom, other.Bottom))};
}

RectI RectI::Scale(double factor) const {
    return {TruncateToInt32(std::floor(Left * factor)), TruncateToInt32(std::floor(Top * factor)),
            TruncateToInt32(std::ceil(Right * factor)), TruncateToInt32(std::ceil(Bottom * factor))};
}

}  // namespace velmaro::imaging
