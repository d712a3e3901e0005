// The BMP reader: a file decodes to a raster whose pixels fill exactly its size
// with an orientation of 1..8, or fails with the system's own errors.

#include "core/import/BmpCodec.h"
#include "core/import/TestImages.h"
#include "fuzz/DecodedImage.h"

namespace velmaro::fuzz {

std::vector<Seed> Seeds() {
    return {{"24-bottom-up", testing::EncodeBmp(24, false)},
            {"32-top-down", testing::EncodeBmp(32, true)},
            {"8-palette", testing::EncodeBmp(8, false)}};
}

void TestOne(Input input) {
    CheckDecoded(imports::BmpCodec::Decode(input));
}

}  // namespace velmaro::fuzz
