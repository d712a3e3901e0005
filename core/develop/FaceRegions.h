#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/imaging/Img.h"
#include "core/imaging/Landmarks.h"
#include "core/imaging/Mask.h"

namespace velmaro::develop {

// The fixed face-mesh polygons that development, retouch and the master editor
// mask with, each an ordered list of mesh point indices.
class FaceRegions {
public:
    static std::span<const int32_t> FaceOval();
    static std::span<const int32_t> RightEye();
    static std::span<const int32_t> LeftEye();
    static std::span<const int32_t> OuterLips();
    static std::span<const int32_t> RightEyebrow();
    static std::span<const int32_t> LeftEyebrow();
    // The five feature polygons: both eyes, the lips, both eyebrows.
    static std::vector<std::span<const int32_t>> Features();

    // The mesh points of a polygon, in its order.
    static std::vector<imaging::PointF> Points(const imaging::Landmarks& mesh, std::span<const int32_t> indices);
    // Each point moved away from the centroid by factor k (c + (p - c) * k).
    static std::vector<imaging::PointF> Grow(const std::vector<imaging::PointF>& points, float k);
    // The polygons filled into one w x h plane, each grown by k about its own centroid.
    static imaging::Plane Fill(int32_t w, int32_t h, const imaging::Landmarks& mesh,
                               const std::vector<std::span<const int32_t>>& polygons, float k = 1.0f);
};

}  // namespace velmaro::develop
