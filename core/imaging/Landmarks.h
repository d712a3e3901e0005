#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/imaging/Affine.h"

namespace velmaro::imaging {

// The 478-point face mesh in image pixels: points 0..467 the face, 468..477 the
// irises with their centres at 468 and 473 (468 on the image's left for an
// upright face). Z is the model's depth scaled to image pixels.
class Landmarks {
public:
    static constexpr int32_t Count = 478;

    Landmarks() : X(Count), Y(Count), Z(Count) {}

    std::vector<float> X;
    std::vector<float> Y;
    std::vector<float> Z;
    float Confidence = 0;

    std::pair<float, float> P(int32_t i) const { return {X[static_cast<size_t>(i)], Y[static_cast<size_t>(i)]}; }
    // Distance in x and y (depth ignored), float32.
    float Dist(int32_t a, int32_t b) const;
    // (min x, min y, max x, max y) over points 0..n-1; for n <= 0 the extreme float values.
    std::array<float, 4> Bounds(int32_t n) const;
    // Every point mapped by t (in float64, stored as float32), depth times t's scale.
    Landmarks Transform(const imaging::Affine& t) const;
};

}  // namespace velmaro::imaging
