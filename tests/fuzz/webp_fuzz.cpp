// The WebP reader of the importer: a file decodes to a raster that fills its size
// with an orientation of 1..8, or fails with the system's own errors.

#include <webp/encode.h>

#include "core/import/TestImages.h"
#include "core/import/WebpCodec.h"
#include "fuzz/DecodedImage.h"

namespace velmaro::fuzz {
namespace {

std::vector<uint8_t> Encode(bool lossless) {
    const imaging::Bitmap image = testing::Quadrants(12, 8);
    uint8_t* encoded = nullptr;
    const size_t size = lossless ? WebPEncodeLosslessRGBA(image.Pixels.data(), 12, 8, 48, &encoded)
                                 : WebPEncodeRGBA(image.Pixels.data(), 12, 8, 48, 75, &encoded);
    std::vector<uint8_t> bytes(encoded, encoded + size);
    WebPFree(encoded);
    return bytes;
}

}  // namespace

std::vector<Seed> Seeds() {
    return {{"lossless", Encode(true)}, {"lossy", Encode(false)}};
}

void TestOne(Input input) {
    CheckDecoded(imports::WebpCodec::Decode(input));
}

}  // namespace velmaro::fuzz
