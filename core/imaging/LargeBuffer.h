#pragma once

#include <cstddef>
#include <vector>

#include "platform/MemoryAdvice.h"

namespace velmaro::imaging {

// A zeroed buffer for a full-size image. Decoding a 24-megapixel frame into
// fresh memory otherwise spends as long on page faults as on the decode itself.
template <typename T>
std::vector<T> LargeBuffer(size_t count) {
    constexpr size_t AdviseFrom = size_t{4} << 20;
    std::vector<T> buffer;
    if (count * sizeof(T) >= AdviseFrom) {
        buffer.reserve(count);
        platform::AdviseLargePages(buffer.data(), count * sizeof(T));
    }
    buffer.resize(count);
    return buffer;
}

}  // namespace velmaro::imaging
