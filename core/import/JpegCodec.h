#pragma once

#include <cstdint>
#include <span>

#include "core/import/DecodedBitmap.h"

namespace velmaro::import {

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
};

}  // namespace velmaro::import
