#pragma once

#include <cstdint>

#include "base/Errors.h"

namespace velmaro::imports {

// Headers come from customers' cards: a damaged or hostile one can declare a
// size whose pixels would exhaust memory. Decoders check before allocating.
constexpr int64_t MaxDecodedPixels = 200'000'000;

inline void RequirePlausibleSize(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX || width * height > MaxDecodedPixels) {
        throw InvalidDataError("implausible image size");
    }
}

}  // namespace velmaro::imports
