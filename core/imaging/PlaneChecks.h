#pragma once

#include <cstdint>
#include <vector>

#include "base/Errors.h"

namespace velmaro::imaging {

// Callers pass sizes beside the planes; a plane shorter than they claim would be
// read out of bounds, so every entry point checks first.
template <typename T>
void RequireCovers(const std::vector<T>& plane, int64_t width, int64_t height) {
    if (width < 0 || height < 0 || static_cast<uint64_t>(plane.size()) < static_cast<uint64_t>(width * height)) {
        throw ArgumentError("plane smaller than its stated size");
    }
}

}  // namespace velmaro::imaging
