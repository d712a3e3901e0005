#pragma once

#include <cstdint>
#include <vector>

#include "core/imaging/Img.h"
#include "core/imaging/RectI.h"

namespace velmaro::imaging {

struct PointF {
    float X = 0;
    float Y = 0;

    bool operator==(const PointF&) const = default;
};

// Polygon masks and plane bookkeeping, on the calling thread.
class Mask {
public:
    // Sets to 1 every pixel whose centre lies inside the polygon (even-odd rule,
    // boundaries included); other pixels keep their value. Fewer than 3 points paint nothing.
    static void Polygon(int32_t w, int32_t h, const std::vector<PointF>& points, Plane& target);
    static Plane Polygon(int32_t w, int32_t h, const std::vector<PointF>& points);
    // a[i] = max(0, a[i] - b[i]), never negative zero.
    static void Subtract(Plane& a, const Plane& b);
    // The pixels above the threshold. Unlike other rectangles, Right and Bottom
    // here are the last such column and row (inclusive); with none, the result is
    // (w, h, -1, -1).
    static RectI Bounds(const Plane& plane, int32_t w, int32_t h, float threshold);
};

}  // namespace velmaro::imaging
