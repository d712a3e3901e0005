#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "core/import/DecodedBitmap.h"

namespace velmaro::imports {

struct ImageSize {
    int32_t Width = 0;
    int32_t Height = 0;

    bool operator==(const ImageSize&) const = default;
};

// Whether a JPEG whose data ends before its last row decodes (the missing rows
// grey) or fails. Corrupt data always fails.
enum class TruncatedJpeg { Refuse, Accept };

// JPEG through libjpeg-turbo, straight to RGBA, with its DCT scaling (n/8) for
// reduced decodes. Colour profiles are ignored: values are taken as stored.
class JpegCodec {
public:
    static ImageSize ReadSize(std::span<const uint8_t> data);
    // The size the decoder gives at n/8 (n = 1..8) of the stored size.
    static ImageSize ScaledSize(std::span<const uint8_t> data, int32_t eighths);
    // The decoder scale nearest to the wanted one, in eighths (1..8).
    static int32_t NearestEighths(float scale);
    // Decodes at n/8 of the stored size; the orientation comes from the EXIF segment.
    // Data that ends early or is corrupt fails with an invalid-data error, so no
    // made-up pixel passes for a decoded one; warnings that change no pixel pass.
    static DecodedBitmap Decode(std::span<const uint8_t> data, int32_t eighths = 8,
                                TruncatedJpeg truncated = TruncatedJpeg::Refuse);

    // Fills the span with the next bytes of the file and returns how many; zero at
    // the end or after a failure, which the reader remembers itself. Must not throw.
    using ChunkReader = std::function<size_t(std::span<uint8_t>)>;
    // Decodes bytes pulled in pieces, so that a large file is never held whole
    // beside its frame; otherwise as the decode above, a reader that stops early
    // counting as data that ends early. Given the file's length, a declared size
    // that so few bytes cannot hold fails before any memory is taken for it, as
    // it does in the decode above.
    static DecodedBitmap Decode(const ChunkReader& read, int32_t eighths = 8,
                                TruncatedJpeg truncated = TruncatedJpeg::Refuse,
                                std::optional<uint64_t> totalBytes = std::nullopt);
};

}  // namespace velmaro::imports
