/*
 * Picks the smallest decoder scale that still serves the caller, then decodes the preview at it.
 * Decode measures the stored JPEG, derives a target long side from it, and lets ChooseEighths turn
 * that target into a scale. InvalidDataError from any of these steps becomes an empty result,
 * while other exceptions pass through.
 */
#include "core/import/EmbeddedJpeg.h"

#include <algorithm>
#include <cmath>

#include "base/Errors.h"
#include "core/import/JpegCodec.h"

namespace velmaro::imports {

namespace {

// A decoder scale is accepted when it reaches at least 97 % of the wanted side.
constexpr double AcceptedShortfall = 0.97;

int32_t ChooseEighths(std::span<const uint8_t> jpeg, int64_t target, int32_t storedLongSide) {
    if (target >= storedLongSide) {
        return 8;
    }
    const int32_t eighths = JpegCodec::NearestEighths(static_cast<float>(target) / static_cast<float>(storedLongSide));
    const ImageSize scaled = JpegCodec::ScaledSize(jpeg, eighths);
    // For a target of 3000, a scaled long side of 2950 is accepted, but 2900 falls below the 97 %
    // line (2910) and the preview is decoded at 8 instead.
    return std::max(scaled.Width, scaled.Height) >= target * AcceptedShortfall ? eighths : 8;
}

}  // namespace

std::optional<EmbeddedJpegImage> EmbeddedJpeg::Decode(std::span<const uint8_t> jpeg, int64_t fullLongSide,
                                                      double factor, int32_t maxSide) {
    try {
        const ImageSize stored = JpegCodec::ReadSize(jpeg);
        const int32_t longSide = std::max(stored.Width, stored.Height);
        // Without a known full size the preview is measured against itself, so any factor up to 1
        // makes it score-capable.
        const int64_t full = fullLongSide > 0 ? fullLongSide : longSide;
        const bool scoreCapable = longSide >= static_cast<double>(full) * factor;
        const int64_t target = scoreCapable ? static_cast<int64_t>(std::ceil(static_cast<double>(full) * 0.5))
                                            : std::min<int64_t>(maxSide, longSide);
        // A quick look may show a preview whose data was cut short; corrupt data never.
        DecodedBitmap decoded = JpegCodec::Decode(jpeg, ChooseEighths(jpeg, target, longSide), TruncatedJpeg::Accept);
        return EmbeddedJpegImage{imaging::SourceImage::FromBitmap(std::move(decoded.Image)), stored.Width,
                                 stored.Height, scoreCapable};
    } catch (const InvalidDataError&) {
        return std::nullopt;
    }
}

}  // namespace velmaro::imports
