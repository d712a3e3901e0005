#pragma once

#include <cstdint>
#include <utility>

namespace velmaro::imaging {

// Normalises k quarter turns clockwise to 0..3 (negative k allowed).
inline int32_t QuarterTurns(int32_t k) {
    return ((k % 4) + 4) % 4;
}

// The source pixel that output pixel (x, y) copies after q clockwise quarter
// turns of a width x height image.
inline std::pair<int32_t, int32_t> QuarterTurnSource(int32_t q, int32_t x, int32_t y, int32_t width, int32_t height) {
    switch (q) {
        case 1: return {y, height - 1 - x};
        case 2: return {width - 1 - x, height - 1 - y};
        case 3: return {width - 1 - y, x};
        default: return {x, y};
    }
}

}  // namespace velmaro::imaging
