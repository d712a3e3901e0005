#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmaro::master {

// A zlib stream compressed in fixed pieces on the row-parallel workers. Each
// piece is deflated on its own, primed with the 32 KiB of input before it and
// ended on a byte boundary (all but the last with an empty stored block), so
// that the pieces joined in order are one valid stream. The pieces depend only
// on the input and pieceBytes, never on the worker count: the same input gives
// the same bytes on one thread or many.
class ZlibStream {
public:
    static constexpr size_t DefaultPieceBytes = size_t{512} * 1024;

    // Raises InvalidOperationError "PNG kodlanamadı" when zlib refuses.
    static std::vector<uint8_t> Compress(std::span<const uint8_t> data, int level,
                                         size_t pieceBytes = DefaultPieceBytes);
};

}  // namespace velmaro::master
