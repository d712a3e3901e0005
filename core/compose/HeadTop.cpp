/*
 * Finds the row where the hair begins in an alpha plane, and how high that search may start.
 * LimitY builds on SkullY and works in master pixels, so its row must be mapped to the plane's
 * scale before FirstSolidRow takes it.
 */
#include "core/compose/HeadTop.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Rounding.h"

namespace velmaro::compose {

double HeadTop::SkullY(const GeometryInfo& geometry) {
    return geometry.CrownSkull.Get().size() == 2 ? geometry.CrownSkullArray()[1] : geometry.CrownArray()[1];
}

double HeadTop::LimitY(const GeometryInfo& geometry) {
    const double skull = SkullY(geometry);
    // With the skull at row 400 and the chin at 1000 the limit is 250. A chin above the skull adds
    // no allowance.
    return skull - HatLimitHeads * std::max(0.0, geometry.ChinArray()[1] - skull);
}

double HeadTop::FirstSolidRow(const imaging::Plane& alpha, int32_t w, int32_t h, double cx, double halfWidth,
                              double from, double limit) {
    const int32_t x0 = std::max(0, TruncateToInt32(cx - halfWidth));
    const int32_t x1 = std::min(w, TruncateToInt32(cx + halfWidth));
    // A band 400 wide needs 20 solid pixels; the minimum of 3 keeps stray pixels in a narrow band
    // from counting as hair.
    const int32_t need = std::max(3, (x1 - x0) / 20);
    const int32_t rows = std::min(h, TruncateToInt32(limit));
    for (int32_t y = std::max(0, TruncateToInt32(std::ceil(from))); y < rows; ++y) {
        int32_t solid = 0;
        for (int32_t x = x0; x < x1; ++x) {
            if (alpha[static_cast<size_t>(y) * w + x] > 0.5f) ++solid;
        }
        if (solid >= need) return y;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace velmaro::compose
