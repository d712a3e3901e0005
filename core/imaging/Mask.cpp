/*
 * Fills polygons into float planes row by row, subtracts planes and finds the extent of the pixels
 * above a threshold. Polygon asks Crossings where the outline cuts each row's centre line and
 * paints between successive pairs. Sizes are checked before any pixel is read or written.
 */
#include "core/imaging/Mask.h"

#include <algorithm>
#include <cmath>

#include "base/Rounding.h"
#include "core/imaging/PlaneChecks.h"

namespace velmaro::imaging {

namespace {

std::vector<float> Crossings(const std::vector<PointF>& points, float yc) {
    std::vector<float> xs;
    // j trails k by one and starts at the last point, which closes the outline.
    for (size_t k = 0, j = points.size() - 1; k < points.size(); j = k++) {
        const PointF& pk = points[k];
        const PointF& pj = points[j];
        // A vertex exactly on the line counts as below it for both its edges, so crossings come in
        // pairs. Horizontal edges fail the test, which keeps the divisor from being zero.
        if ((pk.Y > yc) != (pj.Y > yc)) {
            xs.push_back((yc - pk.Y) / (pj.Y - pk.Y) * (pj.X - pk.X) + pk.X);
        }
    }
    std::sort(xs.begin(), xs.end());
    return xs;
}

}  // namespace

void Mask::Polygon(int32_t w, int32_t h, const std::vector<PointF>& points, Plane& target) {
    RequireCovers(target, w, h);
    if (points.size() < 3) {
        return;
    }
    float minY = points[0].Y, maxY = points[0].Y;
    for (const PointF& p : points) {
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    const int32_t firstRow = std::max(0, TruncateToInt32(std::floor(minY)));
    const int32_t lastRow = std::min(h - 1, TruncateToInt32(std::ceil(maxY)));
    for (int32_t y = firstRow; y <= lastRow; ++y) {
        const std::vector<float> xs = Crossings(points, static_cast<float>(y) + 0.5f);
        for (size_t c = 0; c + 1 < xs.size(); c += 2) {
            // Pixel x has its centre at x + 0.5: crossings at 2.3 and 5.6 give ceil(1.8) = 2 to
            // floor(5.1) = 5.
            const int32_t from = std::max(0, TruncateToInt32(std::ceil(xs[c] - 0.5f)));
            const int32_t to = std::min(w - 1, TruncateToInt32(std::floor(xs[c + 1] - 0.5f)));
            for (int32_t x = from; x <= to; ++x) {
                target[static_cast<size_t>(y) * w + x] = 1.0f;
            }
        }
    }
}

Plane Mask::Polygon(int32_t w, int32_t h, const std::vector<PointF>& points) {
    if (w < 0 || h < 0) {
        throw ArgumentError("negative plane size");
    }
    Plane target(static_cast<size_t>(w) * h, 0.0f);
    Polygon(w, h, points, target);
    return target;
}

void Mask::Subtract(Plane& a, const Plane& b) {
    if (b.size() < a.size()) {
        throw ArgumentError("plane smaller than its stated size");
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const float v = a[i] - b[i];
        // A NaN difference fails the comparison and is stored as 0 too.
        a[i] = v > 0.0f ? v : 0.0f;
    }
}

RectI Mask::Bounds(const Plane& plane, int32_t w, int32_t h, float threshold) {
    RequireCovers(plane, w, h);
    // Starts inverted, so the first pixel found replaces all four edges.
    RectI bounds{w, h, -1, -1};
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (plane[static_cast<size_t>(y) * w + x] > threshold) {
                bounds.Left = std::min(bounds.Left, x);
                bounds.Top = std::min(bounds.Top, y);
                bounds.Right = std::max(bounds.Right, x);
                bounds.Bottom = std::max(bounds.Bottom, y);
            }
        }
    }
    return bounds;
}

}  // namespace velmaro::imaging
