#pragma once

#include <cstdint>

namespace velmaro::imaging {

// Integer rectangle; Right and Bottom are exclusive.
struct RectI {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    bool operator==(const RectI&) const = default;

    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }

    // An empty overlap has zero width or height, never a negative one.
    RectI Intersect(const RectI& other) const;
    // Left and top rounded down, right and bottom up, saturating (NaN gives 0).
    RectI Scale(double factor) const;
};

}  // namespace velmaro::imaging
