/*
 * Each output pixel is fetched from its place in the stored picture, so the result has no gaps and
 * bands of output rows can be filled in parallel without locks. The switch holds the inverse
 * mapping, from upright position back to stored position. The stored pixels are only read, and the
 * turned picture goes into a buffer of its own.
 */
#include "core/import/Orientation.h"

#include <cstring>

#include "core/imaging/LargeBuffer.h"
#include "core/imaging/Par.h"

namespace velmaro::imports {

imaging::Bitmap Orientation::MakeUpright(imaging::Bitmap stored, int32_t orientation) {
    // Orientation 1 and values outside 2..8 give the input back untouched.
    if (orientation < 2 || orientation > 8) {
        return stored;
    }
    const int32_t W = stored.Width, H = stored.Height;
    const bool swaps = orientation >= 5;
    imaging::Bitmap upright{swaps ? H : W, swaps ? W : H, imaging::LargeBuffer<uint8_t>(stored.Pixels.size())};
    const uint8_t* src = stored.Pixels.data();
    uint8_t* dst = upright.Pixels.data();
    const int32_t outWidth = upright.Width;
    imaging::Par::Rows(upright.Height, [&](int32_t from, int32_t to) {
        for (int32_t y = from; y < to; ++y) {
            for (int32_t x = 0; x < outWidth; ++x) {
                int32_t sx = x, sy = y;
                switch (orientation) {
                    case 2: sx = W - 1 - x; break;  // mirror left-right
                    case 3:
                        sx = W - 1 - x;
                        sy = H - 1 - y;
                        break;                      // half turn
                    case 4: sy = H - 1 - y; break;  // mirror top-bottom
                    case 5:
                        sx = y;
                        sy = x;
                        break;  // transpose
                    case 6:
                        sx = y;
                        sy = H - 1 - x;
                        break;  // quarter turn clockwise
                    case 7:
                        sx = W - 1 - y;
                        sy = H - 1 - x;
                        break;  // transverse
                    default:
                        sx = W - 1 - y;
                        sy = x;
                        break;  // quarter turn counter-clockwise
                }
                // The two row strides differ when the sides swap. With orientation 6 and a stored
                // 3x2 picture the result is 2x3, and its pixel (0,0) comes from stored (0,1), the
                // bottom-left corner.
                std::memcpy(dst + (static_cast<size_t>(y) * outWidth + x) * 4,
                            src + (static_cast<size_t>(sy) * W + sx) * 4, 4);
            }
        }
    });
    return upright;
}

}  // namespace velmaro::imports
