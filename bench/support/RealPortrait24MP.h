#pragma once

// A 24-megapixel camera frame (4000 x 6000) made from a real photo: the level
// frontal mugshot meds-S001-02.jpg of the shared photos (480 x 600, grey
// backdrop) enlarged to 4800 x 6000 and cut to the middle 4000 columns, written
// as a JPEG of quality 92 at 300 dpi. Made at run time: the photo stays outside
// the repository.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "core/compose/JpegEncoder.h"
#include "core/imaging/Img.h"
#include "core/import/Importer.h"

namespace velmaro::bench {

inline std::filesystem::path SharedPhoto(const std::string& name) {
    namespace fs = std::filesystem;
    for (const fs::path& folder :
         {fs::path(VELMARO_SOURCE_DIR) / ".." / "shared" / "photos", fs::path("/work/shared/photos")}) {
        if (fs::exists(folder / name)) return folder / name;
    }
    throw std::runtime_error("shared photo not found: " + name);
}

inline std::vector<uint8_t> RealPortrait24MPJpegBytes() {
    const imaging::SourceImage photo = imports::Importer::Load(SharedPhoto("meds-S001-02.jpg")).Image;
    const int32_t w = 4000, h = 6000, enlargedWidth = 4800;
    const imaging::Rgb large = imaging::Img::ResizeRgb(photo.Downscale(photo.Height()), enlargedWidth, h);
    const int32_t left = (enlargedWidth - w) / 2;
    imaging::Bitmap bitmap{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 255)};
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t s = static_cast<size_t>(y) * enlargedWidth + x + left;
            uint8_t* p = &bitmap.Pixels[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = imaging::Rgb::B8(large.R[s]);
            p[1] = imaging::Rgb::B8(large.G[s]);
            p[2] = imaging::Rgb::B8(large.B[s]);
        }
    }
    return compose::JpegEncoder::Encode(bitmap, 300, 92);
}

}  // namespace velmaro::bench
