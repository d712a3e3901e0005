#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/imaging/SourceImage.h"

namespace velmaro::imports {

struct EmbeddedJpegImage {
    imaging::SourceImage Image;  // as stored: the JPEG's own orientation tag is not applied
    int32_t EmbeddedWidth = 0;   // stored size, before scaling
    int32_t EmbeddedHeight = 0;
    bool ScoreCapable = false;

    bool operator==(const EmbeddedJpegImage& other) const {
        return Image.SharesPixelsWith(other.Image) && EmbeddedWidth == other.EmbeddedWidth &&
               EmbeddedHeight == other.EmbeddedHeight && ScoreCapable == other.ScoreCapable;
    }
};

// Decodes the JPEG preview embedded in a camera file as small as serves its use,
// letting the decoder scale while decoding. The caller turns it by the camera's
// orientation; the preview's own EXIF orientation would turn it a second time.
class EmbeddedJpeg {
public:
    // fullLongSide: the long side of the full image (the JPEG's own when 0 or less).
    // Large enough for scoring (at least fullLongSide x factor): decoded near half
    // the full long side; otherwise near maxSide. None when the bytes do not decode.
    static std::optional<EmbeddedJpegImage> Decode(std::span<const uint8_t> jpeg, int64_t fullLongSide, double factor,
                                                   int32_t maxSide);
};

}  // namespace velmaro::imports
