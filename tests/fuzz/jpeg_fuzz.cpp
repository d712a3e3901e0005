// The JPEG decoder of the importer, given the whole file and read in pieces: each
// gives a raster that fills its size or fails with the system's own errors, and
// where both decode they give the same pixels.

#include <algorithm>
#include <optional>

#include "base/Errors.h"
#include "core/import/JpegCodec.h"
#include "core/import/TestImages.h"
#include "fuzz/DecodedImage.h"

namespace velmaro::fuzz {
namespace {

std::optional<imports::DecodedBitmap> InPieces(Input input) {
    size_t read = 0;
    const imports::JpegCodec::ChunkReader pieces = [&](std::span<uint8_t> into) {
        const size_t count = std::min({into.size(), input.size() - read, size_t{4096}});
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(read), count, into.begin());
        read += count;
        return count;
    };
    try {
        return imports::JpegCodec::Decode(pieces, 8, imports::TruncatedJpeg::Refuse, input.size());
    } catch (const InvalidDataError&) {
        return std::nullopt;
    }
}

}  // namespace

std::vector<Seed> Seeds() {
    return {{"quadrants", testing::EncodeJpeg(testing::Quadrants(24, 16))},
            {"exif-turned",
             testing::EncodeJpeg(testing::Quadrants(16, 8),
                                 {{JPEG_APP0 + 1, testing::ExifSegmentPayload(testing::OrientationBlock(6))}})},
            {"low-quality", testing::EncodeJpeg(testing::Quadrants(40, 24), {}, 20)}};
}

void TestOne(Input input) {
    std::optional<imports::DecodedBitmap> whole;
    try {
        whole = imports::JpegCodec::Decode(input);
    } catch (const InvalidDataError&) {
    }
    const std::optional<imports::DecodedBitmap> pieces = InPieces(input);
    if (whole) CheckDecoded(*whole);
    if (pieces) CheckDecoded(*pieces);
    if (whole && pieces) FUZZ_CHECK(whole->Image.Pixels == pieces->Image.Pixels);
}

}  // namespace velmaro::fuzz
