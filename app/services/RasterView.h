#pragma once

#include <cstdint>
#include <span>

#include "core/imaging/Bitmap.h"

namespace velmaro::app {

// How the pixels of a raster of the drawing library are laid out in memory.
enum class PixelLayout {
    Rgba8888,  // bytes R, G, B, A
    Bgra8888,  // bytes B, G, R, A (the drawing library's native order on little-endian machines)
    Rgb565,    // 16-bit packed colour
    Alpha8,    // coverage only
};

enum class AlphaKind {
    Straight,
    Premultiplied,
    Opaque,  // the fourth byte carries nothing; read as 255
};

// A read-only look at someone else's raster: its size, row stride in bytes,
// layout and alpha. The pixels stay owned by the caller.
struct RasterView {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Stride = 0;
    PixelLayout Layout = PixelLayout::Rgba8888;
    AlphaKind Alpha = AlphaKind::Straight;
    std::span<const uint8_t> Pixels;

    static RasterView Of(const imaging::Bitmap& bitmap) {
        return {bitmap.Width,          bitmap.Height,       bitmap.Width * 4,
                PixelLayout::Rgba8888, AlphaKind::Straight, bitmap.Pixels};
    }
};

// Conversions of rasters to packed 8-bit RGBA. A layout that cannot be
// converted, or a view whose pixels do not cover its size, is an error:
// reading bytes as another format would show wrong colours or read past the
// buffer.
struct RasterConvert {
    // Straight alpha, packed rows: premultiplied colours are divided out.
    static imaging::Bitmap ToStraightRgba(const RasterView& raster);
    // The colour bytes as stored, in R, G, B, A order, packed rows; alpha is
    // not applied either way.
    static imaging::Bitmap ToStoredRgba(const RasterView& raster);
    // Throws InvalidDataError when the view's bytes do not cover its rows.
    static void CheckCovers(const RasterView& raster, int32_t bytesPerPixel);
};

}  // namespace velmaro::app
