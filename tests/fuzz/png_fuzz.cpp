// The PNG reader of the importer: a file decodes to a raster that fills its size
// with an orientation of 1..8, or fails with the system's own errors.

#include "core/import/PngCodec.h"
#include "core/import/TestImages.h"
#include "fuzz/DecodedImage.h"

namespace velmaro::fuzz {

std::vector<Seed> Seeds() {
    return {{"rgba", testing::EncodePng(testing::Quadrants(12, 8))},
            {"turned", testing::EncodePng(testing::Quadrants(8, 6), testing::OrientationBlock(6))}};
}

void TestOne(Input input) {
    CheckDecoded(imports::PngCodec::Decode(input));
}

}  // namespace velmaro::fuzz
