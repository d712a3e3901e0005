/*
 * Keeps the face-mesh polygons as constant index lists and turns them into pixel masks. Fill looks
 * up the points of each polygon in the mesh, grows them if asked and draws them into one plane.
 * The lists exist for the whole run of the program, so the spans handed out stay valid and nothing
 * is copied.
 */
#include "core/develop/FaceRegions.h"

#include <array>

namespace velmaro::develop {
namespace {

// The order of the indices is the order in which the outline is drawn, so sorting or regrouping
// them would make its edges cross. The same holds for the lists below.
constexpr std::array<int32_t, 36> Oval = {10,  338, 297, 332, 284, 251, 389, 356, 454, 323, 361, 288,
                                          397, 365, 379, 378, 400, 377, 152, 148, 176, 149, 150, 136,
                                          172, 58,  132, 93,  234, 127, 162, 21,  54,  103, 67,  109};
constexpr std::array<int32_t, 16> EyeR = {33, 246, 161, 160, 159, 158, 157, 173, 133, 155, 154, 153, 145, 144, 163, 7};
constexpr std::array<int32_t, 16> EyeL = {263, 466, 388, 387, 386, 385, 384, 398,
                                          362, 382, 381, 380, 374, 373, 390, 249};
constexpr std::array<int32_t, 20> Lips = {61,  185, 40,  39,  37,  0,  267, 269, 270, 409,
                                          291, 375, 321, 405, 314, 17, 84,  181, 91,  146};
constexpr std::array<int32_t, 10> BrowR = {70, 63, 105, 66, 107, 55, 65, 52, 53, 46};
constexpr std::array<int32_t, 10> BrowL = {300, 293, 334, 296, 336, 285, 295, 282, 283, 276};

}  // namespace

std::span<const int32_t> FaceRegions::FaceOval() {
    return Oval;
}
std::span<const int32_t> FaceRegions::RightEye() {
    return EyeR;
}
std::span<const int32_t> FaceRegions::LeftEye() {
    return EyeL;
}
std::span<const int32_t> FaceRegions::OuterLips() {
    return Lips;
}
std::span<const int32_t> FaceRegions::RightEyebrow() {
    return BrowR;
}
std::span<const int32_t> FaceRegions::LeftEyebrow() {
    return BrowL;
}

std::vector<std::span<const int32_t>> FaceRegions::Features() {
    return {RightEye(), LeftEye(), OuterLips(), RightEyebrow(), LeftEyebrow()};
}

std::vector<imaging::PointF> FaceRegions::Points(const imaging::Landmarks& mesh, std::span<const int32_t> indices) {
    std::vector<imaging::PointF> points;
    points.reserve(indices.size());
    for (const int32_t i : indices) {
        const auto [x, y] = mesh.P(i);
        points.push_back({x, y});
    }
    return points;
}

std::vector<imaging::PointF> FaceRegions::Grow(const std::vector<imaging::PointF>& points, float k) {
    // Without points the centroid would be 0 / 0.
    if (points.empty()) return {};
    float sx = 0;
    float sy = 0;
    for (const auto& p : points) {
        sx += p.X;
        sy += p.Y;
    }
    // The centroid is the plain mean of the corner points, so closely spaced points pull it
    // towards them. With a centre at x 100 and k 1.2, a point at 110 moves to 112.
    const float cx = sx / static_cast<float>(points.size());
    const float cy = sy / static_cast<float>(points.size());
    std::vector<imaging::PointF> grown;
    grown.reserve(points.size());
    for (const auto& p : points)
        grown.push_back({cx + (p.X - cx) * k, cy + (p.Y - cy) * k});
    return grown;
}

imaging::Plane FaceRegions::Fill(int32_t w, int32_t h, const imaging::Landmarks& mesh,
                                 const std::vector<std::span<const int32_t>>& polygons, float k) {
    imaging::Plane plane(static_cast<size_t>(w) * static_cast<size_t>(h), 0.0f);
    for (const auto& polygon : polygons) {
        const auto points = Points(mesh, polygon);
        // A factor of exactly 1 skips Grow, which keeps the mesh coordinates free of rounding.
        imaging::Mask::Polygon(w, h, k == 1.0f ? points : Grow(points, k), plane);
    }
    return plane;
}

}  // namespace velmaro::develop
