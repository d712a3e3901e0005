/*
 * Allocates the three float planes of an image and converts them to opaque 8-bit pixels. ToBitmap
 * checks the planes, then fills the output in parallel through B8.
 */
#include "core/imaging/Rgb.h"

#include <algorithm>

#include "base/Errors.h"
#include "base/Rounding.h"
#include "core/imaging/LargeBuffer.h"
#include "core/imaging/Par.h"

namespace velmaro::imaging {

Rgb::Rgb(int32_t width, int32_t height) : Width(width), Height(height) {
    if (width < 0 || height < 0) {
        throw ArgumentError("negative image size");
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    R = LargeBuffer<float>(count);
    G = LargeBuffer<float>(count);
    B = LargeBuffer<float>(count);
}

uint8_t Rgb::B8(float x) {
    // Adding 0.5 makes the truncation round to nearest: 0.5 becomes 127.5, then 128.
    const float t = x * 255.0f + 0.5f;
    return static_cast<uint8_t>(std::clamp(TruncateToInt32(t), 0, 255));
}

Bitmap Rgb::ToBitmap() const {
    const size_t count = static_cast<size_t>(Width) * static_cast<size_t>(Height);
    // The planes are public and can be resized after construction, so their lengths are checked
    // before the loop indexes them.
    if (R.size() < count || G.size() < count || B.size() < count) {
        throw ArgumentError("planes shorter than the image");
    }
    Bitmap bitmap{Width, Height, LargeBuffer<uint8_t>(count * 4)};
    // Each band writes only its own rows' pixels, so the workers need no lock.
    Par::Rows(Height, [&](int32_t from, int32_t to) {
        for (size_t i = static_cast<size_t>(from) * Width; i < static_cast<size_t>(to) * Width; ++i) {
            bitmap.Pixels[i * 4 + 0] = B8(R[i]);
            bitmap.Pixels[i * 4 + 1] = B8(G[i]);
            bitmap.Pixels[i * 4 + 2] = B8(B[i]);
            bitmap.Pixels[i * 4 + 3] = 255;
        }
    });
    return bitmap;
}

}  // namespace velmaro::imaging
