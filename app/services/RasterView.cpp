/*
 * Turns a borrowed raster view into an owned, tightly packed RGBA bitmap. Both public conversions
 * run through Convert, which checks layout and size, reads each pixel into R, G, B, A order and
 * passes it to a small function that decides what happens to the colours.
 */
#include "app/services/RasterView.h"

#include <algorithm>
#include <array>

#include "base/Errors.h"

namespace velmaro::app {
namespace {

using Rgba = std::array<uint8_t, 4>;

Rgba ReadStored(const RasterView& raster, const uint8_t* p) {
    const uint8_t alpha = raster.Alpha == AlphaKind::Opaque ? 255 : p[3];
    if (raster.Layout == PixelLayout::Bgra8888) return {p[2], p[1], p[0], alpha};
    return {p[0], p[1], p[2], alpha};
}

// Divides alpha out of a colour, rounding to nearest: colour 64 at alpha 128 gives (16320 + 64) /
// 128 = 128. Alpha 0 would divide by zero and holds no colour, so it gives 0. A colour above its
// alpha would exceed 255 and is capped.
uint8_t Unpremultiply(uint8_t colour, uint8_t alpha) {
    if (alpha == 0) return 0;
    return static_cast<uint8_t>(std::min(255, (colour * 255 + alpha / 2) / alpha));
}

template <typename PixelRead>
imaging::Bitmap Convert(const RasterView& raster, PixelRead read) {
    if (raster.Layout != PixelLayout::Rgba8888 && raster.Layout != PixelLayout::Bgra8888) {
        throw NotSupportedError("bitmap biçimi 8 bit RGBA'ya dönüştürülemedi");
    }
    // This must come before the loop, which reads through raw pointers with no further bounds
    // check.
    RasterConvert::CheckCovers(raster, 4);
    imaging::Bitmap out{raster.Width, raster.Height,
                        std::vector<uint8_t>(static_cast<std::size_t>(raster.Width) * raster.Height * 4)};
    for (int32_t y = 0; y < raster.Height; ++y) {
        const uint8_t* row = raster.Pixels.data() + static_cast<std::size_t>(y) * raster.Stride;
        uint8_t* target = out.Pixels.data() + static_cast<std::size_t>(y) * raster.Width * 4;
        for (int32_t x = 0; x < raster.Width; ++x) {
            const Rgba pixel = read(ReadStored(raster, row + static_cast<std::size_t>(x) * 4));
            std::copy(pixel.begin(), pixel.end(), target + static_cast<std::size_t>(x) * 4);
        }
    }
    return out;
}

}  // namespace

void RasterConvert::CheckCovers(const RasterView& raster, int32_t bytesPerPixel) {
    if (raster.Width < 0 || raster.Height < 0 || raster.Stride < 0) {
        throw InvalidDataError("bitmap boyutu geçersiz");
    }
    if (raster.Height == 0 || raster.Width == 0) return;
    const auto rowBytes = static_cast<std::size_t>(raster.Width) * static_cast<std::size_t>(bytesPerPixel);
    // The last row needs only its pixels, not its padding: width 3, height 2, stride 16 at 4 bytes
    // per pixel needs 16 + 12 = 28 bytes.
    const std::size_t needed =
        static_cast<std::size_t>(raster.Height - 1) * static_cast<std::size_t>(raster.Stride) + rowBytes;
    if (static_cast<std::size_t>(raster.Stride) < rowBytes || raster.Pixels.size() < needed) {
        throw InvalidDataError("bitmap piksel verisi boyutunu karşılamıyor");
    }
}

imaging::Bitmap RasterConvert::ToStraightRgba(const RasterView& raster) {
    const bool premultiplied = raster.Alpha == AlphaKind::Premultiplied;
    return Convert(raster, [premultiplied](Rgba p) {
        if (!premultiplied) return p;
        return Rgba{Unpremultiply(p[0], p[3]), Unpremultiply(p[1], p[3]), Unpremultiply(p[2], p[3]), p[3]};
    });
}

imaging::Bitmap RasterConvert::ToStoredRgba(const RasterView& raster) {
    return Convert(raster, [](Rgba p) { return p; });
}

}  // namespace velmaro::app
