/*
 * Builds the frame anew on every call, keeping nothing between calls: the photo is loaded,
 * enlarged, copied pixel by pixel into a four-byte-per-pixel bitmap and encoded.
 */
#pragma once

// A 24-megapixel camera frame (4000 x 6000): grace_hopper.jpg enlarged onto a grey
// backdrop, as a JPEG of quality 92 at 300 dpi.

#include <cstdint>
#include <vector>

#include "core/compose/JpegEncoder.h"
#include "core/imaging/Img.h"
#include "core/import/Importer.h"

namespace velmaro::bench {

inline std::vector<uint8_t> Portrait24MPJpegBytes() {
    const imaging::SourceImage photo =
        imports::Importer::Load("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg").Image;
    const imaging::Rgb large = imaging::Img::ResizeRgb(photo.Downscale(photo.Width()), 3600, 4220);
    const int32_t w = 4000, h = 6000;
    imaging::Bitmap bitmap{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 128)};
    for (int32_t y = 0; y < large.Height; ++y) {
        for (int32_t x = 0; x < large.Width; ++x) {
            const size_t s = static_cast<size_t>(y) * large.Width + x;
            // The 3600 x 4220 photo starts at column 200, row 900, which leaves 200 columns on
            // either side, 900 rows above and 880 below. The index is unchecked, so a changed size
            // or offset must still fit 4000 x 6000.
            uint8_t* p = &bitmap.Pixels[(static_cast<size_t>(y + 900) * w + x + 200) * 4];
            p[0] = imaging::Rgb::B8(large.R[s]);
            p[1] = imaging::Rgb::B8(large.G[s]);
            p[2] = imaging::Rgb::B8(large.B[s]);
        }
    }
    return compose::JpegEncoder::Encode(bitmap, 300, 92);
}

}  // namespace velmaro::bench
