// The decoder of the JPEG previews embedded in camera files: the first two bytes
// choose the full image's long side, the rest is the preview. A preview decodes
// to a picture no larger than it is stored, or to nothing, and never throws.

#include "core/import/EmbeddedJpeg.h"
#include "core/import/TestImages.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {
namespace {

std::vector<uint8_t> WithLongSide(uint16_t longSide, const std::vector<uint8_t>& jpeg) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(longSide >> 8), static_cast<uint8_t>(longSide)};
    bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
    return bytes;
}

}  // namespace

std::vector<Seed> Seeds() {
    const std::vector<uint8_t> preview = testing::EncodeJpeg(testing::Quadrants(64, 48));
    std::vector<uint8_t> cut = preview;
    cut.resize(cut.size() * 3 / 4);
    return {{"own-size", WithLongSide(0, preview)},
            {"of-a-large-raw", WithLongSide(6000, preview)},
            {"cut", WithLongSide(640, cut)}};
}

void TestOne(Input input) {
    if (input.size() < 2) return;
    const int64_t longSide = input[0] << 8 | input[1];
    NoThrow([&] {
        const auto preview = imports::EmbeddedJpeg::Decode(input.subspan(2), longSide, 0.5, 800);
        if (!preview) return;
        FUZZ_CHECK(preview->Image.Width() > 0 && preview->Image.Height() > 0);
        FUZZ_CHECK(preview->Image.Width() <= preview->EmbeddedWidth);
        FUZZ_CHECK(preview->Image.Height() <= preview->EmbeddedHeight);
    });
}

}  // namespace velmaro::fuzz
