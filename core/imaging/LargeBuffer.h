#pragma once

#include <cstddef>
#include <vector>

#include "platform/MemoryAdvice.h"

namespace velmaro::imaging {

// An empty buffer with room for a full-size image, for a decoder that appends
// its rows: nothing is written twice, so the frame is never zero-filled first.
// Decoding a 24-megapixel frame into fresh memory otherwise spends as long on
// page faults as on the decode itself, hence the advice for large pages.
// Buffers from this size on are worth the large-page advice.
constexpr size_t LargeFrameBytes = LargePageWorthyBytes;

template <typename T>
std::vector<T> ReservedLargeBuffer(size_t count) {
    std::vector<T> buffer;
    buffer.reserve(count);
    if (count * sizeof(T) >= LargeFrameBytes) {
        platform::AdviseLargePages(buffer.data(), count * sizeof(T));
    }
    return buffer;
}

// A zeroed buffer for a full-size image that is written out of order.
template <typename T>
std::vector<T> LargeBuffer(size_t count) {
    std::vector<T> buffer = ReservedLargeBuffer<T>(count);
    buffer.resize(count);
    return buffer;
}

}  // namespace velmaro::imaging
