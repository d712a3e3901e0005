#pragma once

#include <cstdint>
#include <vector>

namespace velmaro::imports {

// A decoded RAW frame: interleaved 16-bit R, G, B samples, rows top to bottom,
// no padding. Owned by the program (copied out of the bridge).
struct RawPixels {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint16_t> Samples;

    bool operator==(const RawPixels&) const = default;
};

}  // namespace velmaro::imports
