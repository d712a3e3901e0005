/*
 * Measures and maps a point set held in parallel coordinate arrays: distances and bounds read X
 * and Y only, while Transform fills a new set and leaves this one unchanged.
 */
#include "core/imaging/Landmarks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmaro::imaging {

float Landmarks::Dist(int32_t a, int32_t b) const {
    const float dx = X[static_cast<size_t>(a)] - X[static_cast<size_t>(b)];
    const float dy = Y[static_cast<size_t>(a)] - Y[static_cast<size_t>(b)];
    return std::sqrt(dx * dx + dy * dy);
}

std::array<float, 4> Landmarks::Bounds(int32_t n) const {
    constexpr float Max = std::numeric_limits<float>::max();
    std::array<float, 4> bounds{Max, Max, std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
    // Clamping n to 0..Count keeps the loop inside the arrays; at 0 or below it never runs and the
    // inverted start values come back.
    for (size_t i = 0; i < static_cast<size_t>(std::clamp(n, 0, Count)); ++i) {
        bounds[0] = std::min(bounds[0], X[i]);
        bounds[1] = std::min(bounds[1], Y[i]);
        bounds[2] = std::max(bounds[2], X[i]);
        bounds[3] = std::max(bounds[3], Y[i]);
    }
    return bounds;
}

Landmarks Landmarks::Transform(const imaging::Affine& t) const {
    Landmarks mapped;
    // Depth takes the map's scale so that it stays in proportion to the mapped x and y.
    const double depthScale = t.Scale();
    for (size_t i = 0; i < static_cast<size_t>(Count); ++i) {
        const auto [x, y] = t.Apply(X[i], Y[i]);
        mapped.X[i] = static_cast<float>(x);
        mapped.Y[i] = static_cast<float>(y);
        mapped.Z[i] = static_cast<float>(Z[i] * depthScale);
    }
    mapped.Confidence = Confidence;
    return mapped;
}

}  // namespace velmaro::imaging
