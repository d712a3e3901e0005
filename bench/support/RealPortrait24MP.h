#pragma once

// A 24-megapixel camera frame (4000 x 6000) made from a real photo: the level
// frontal mugshot meds-S001-02.jpg of the shared photos (480 x 600, grey
// backdrop) enlarged to 4800 x 6000 and cut to the middle 4000 columns, written
// as a JPEG of quality 92 at 300 dpi. Made at run time: the photo stays outside
// the repository.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/compose/JpegEncoder.h"
#include "core/imaging/Img.h"
#include "core/import/Importer.h"
#include "tests/support/TempDir.h"

namespace velmaro::bench {

// A photo of the shared folder beside the repository, as the tests find it.
inline std::filesystem::path SharedPhoto(const std::string& name) {
    const std::filesystem::path path = velmaro::testing::SharedPhotos() / name;
    if (!std::filesystem::exists(path)) throw std::runtime_error("shared photo not found: " + path.string());
    return path;
}

inline std::vector<uint8_t> RealPortrait24MPJpegBytes() {
    const imaging::SourceImage photo = imports::Importer::Load(SharedPhoto("meds-S001-02.jpg")).Image;
    const int32_t w = 4000, h = 6000, enlargedWidth = 4800;
    const imaging::Bitmap large = imaging::Img::ResizeRgb(photo.Downscale(photo.Height()), enlargedWidth, h).ToBitmap();
    const size_t row = static_cast<size_t>(w) * 4, largeRow = static_cast<size_t>(enlargedWidth) * 4;
    const size_t left = (largeRow - row) / 2;
    imaging::Bitmap bitmap{w, h, std::vector<uint8_t>(row * static_cast<size_t>(h))};
    for (size_t y = 0; y < static_cast<size_t>(h); ++y)
        std::copy_n(&large.Pixels[y * largeRow + left], row, &bitmap.Pixels[y * row]);
    return compose::JpegEncoder::Encode(bitmap, 300, 92);
}

}  // namespace velmaro::bench
