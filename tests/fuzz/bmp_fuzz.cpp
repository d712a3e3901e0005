// The BMP reader: a file decodes to a raster whose pixels fill exactly its size
// with an orientation of 1..8, or fails with the system's own errors.

#include "core/import/BmpCodec.h"
#include "core/import/TestImages.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {

std::vector<Seed> Seeds() {
    return {{"24-bottom-up", testing::EncodeBmp(24, false)},
            {"32-top-down", testing::EncodeBmp(32, true)},
            {"8-palette", testing::EncodeBmp(8, false)}};
}

void TestOne(Input input) {
    const import::DecodedBitmap decoded = import::BmpCodec::Decode(input);
    const imaging::Bitmap& image = decoded.Image;
    FUZZ_CHECK(image.Width > 0 && image.Height > 0);
    FUZZ_CHECK(image.Pixels.size() ==
               static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height) * 4);
    FUZZ_CHECK(decoded.Orientation >= 1 && decoded.Orientation <= 8);
}

}  // namespace velmaro::fuzz
