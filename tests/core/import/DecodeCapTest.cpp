#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>

#include <webp/encode.h>

#include "TestImages.h"
#include "base/Errors.h"
#include "core/import/BitmapDecoder.h"
#include "core/import/DecodeLimits.h"
#include "core/import/JpegCodec.h"
#include "support/TempDir.h"

// The pixel cap, reached for every codec: each file below is sound in every way
// the decoder checks before it allocates, and declares just over 200 megapixels.
// The cap must refuse it by its own message, before any pixel memory is taken;
// without the cap each file would get as far as allocating and then decode or
// fail for another reason, so these cases do not depend on the machine's memory.
namespace velmaro::imports {
namespace {

using testing::Bytes;

constexpr uint32_t CapWidth = 20000, CapHeight = 10001;  // 200.02 megapixels
static_assert(int64_t{CapWidth} * CapHeight > MaxDecodedPixels);

void PutLe(Bytes& b, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// 1 bit per pixel with a two-colour palette, and all of its pixel rows present.
Bytes CappedBmp() {
    const uint32_t stride = (CapWidth + 31) / 32 * 4;
    const uint32_t pixelOffset = 14 + 40 + 8;
    Bytes b(pixelOffset + static_cast<size_t>(stride) * CapHeight, 0);
    b[0] = 'B', b[1] = 'M';
    PutLe(b, 2, static_cast<uint32_t>(b.size()), 4);
    PutLe(b, 10, pixelOffset, 4);
    PutLe(b, 14, 40, 4);
    PutLe(b, 18, CapWidth, 4);
    PutLe(b, 22, CapHeight, 4);
    PutLe(b, 26, 1, 2);  // planes
    PutLe(b, 28, 1, 2);  // bits per pixel
    PutLe(b, 46, 2, 4);  // colours used
    PutLe(b, 58, 0xFFFFFF, 4);
    return b;
}

// A bilevel, uncompressed TIFF of 300 bytes with one strip; the strip's bytes
// need not be there, as nothing reads them before the pixels are allocated.
Bytes BilevelTiff(uint32_t width, uint32_t height) {
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const std::pair<uint16_t, uint32_t> entries[] = {
        {256, width}, {257, height}, {258, 1},
        {259, 1},     {262, 1},      {273, 200},
        {277, 1},     {278, height}, {279, (width + 7) / 8 * height},
    };
    b.resize(b.size() + 2);
    PutLe(b, 8, std::size(entries), 2);
    for (const auto& [tag, value] : entries) {
        const size_t at = b.size();
        b.resize(at + 12);
        PutLe(b, at, tag, 2);
        PutLe(b, at + 2, 4, 2);  // LONG
        PutLe(b, at + 4, 1, 4);
        PutLe(b, at + 8, value, 4);
    }
    b.resize(300, 0);
    return b;
}

// A lossless WebP header of 16384 x 12208 (the format allows at most 16384 a side).
Bytes CappedWebp() {
    uint8_t* encoded = nullptr;
    const uint8_t pixel[4] = {1, 2, 3, 255};
    const size_t size = WebPEncodeLosslessRGBA(pixel, 1, 1, 4, &encoded);
    Bytes b(encoded, encoded + size);
    WebPFree(encoded);
    EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "VP8L");
    const uint32_t bits = (16384 - 1) | ((12208 - 1) << 14) | (static_cast<uint32_t>(b[24] >> 4 & 1) << 28);
    PutLe(b, 21, bits, 4);
    return b;
}

TEST(DecodeCapTest, EachCodecRefusesAHeaderJustOverTheCapBeforeAllocating) {
    Bytes jpeg = testing::EncodeJpeg(testing::Quadrants(64, 48));
    testing::PatchJpegSize(jpeg, CapWidth, CapHeight);
    Bytes png = testing::EncodePng(testing::Quadrants(64, 48));
    testing::PatchPngSize(png, CapWidth, CapHeight);
    const struct {
        const char* codec;
        Bytes bytes;
    } cases[] = {
        {"JPEG", jpeg},         {"PNG", png}, {"BMP", CappedBmp()}, {"TIFF", BilevelTiff(CapWidth, CapHeight)},
        {"WebP", CappedWebp()},
    };
    for (const auto& c : cases) {
        try {
            BitmapDecoder::Decode(c.bytes);
            ADD_FAILURE() << c.codec << " decoded";
        } catch (const InvalidDataError& e) {
            EXPECT_EQ(std::string(e.what()), "implausible image size") << c.codec;
        }
    }
}

// Declared sizes under the cap that the data in the file cannot hold: a JPEG of
// a few kilobytes and a TIFF of 300 bytes, each declaring 14000 x 14000. Each is
// refused by its own message, which comes before the decoder and the frame take
// memory for the declared size; the JPEG as a whole and read in pieces.
TEST(DecodeCapTest, DeclaredSizeTheDataCannotHoldIsRefused) {
    Bytes jpeg = testing::EncodeJpeg(testing::Quadrants(64, 48));
    testing::PatchJpegSize(jpeg, 14000, 14000);
    const auto refusal = [](const std::function<void()>& decode) {
        try {
            decode();
        } catch (const InvalidDataError& e) {
            return std::string(e.what());
        }
        return std::string("decoded");
    };
    const std::string tooShort = "JPEG data too short for its declared size";
    EXPECT_EQ(refusal([&] { BitmapDecoder::Decode(jpeg); }), tooShort);
    size_t read = 0;
    const JpegCodec::ChunkReader pieces = [&](std::span<uint8_t> into) {
        const size_t count = std::min(into.size(), jpeg.size() - read);
        std::copy_n(jpeg.begin() + static_cast<std::ptrdiff_t>(read), count, into.begin());
        read += count;
        return count;
    };
    EXPECT_EQ(refusal([&] { JpegCodec::Decode(pieces, 8, TruncatedJpeg::Refuse, jpeg.size()); }), tooShort);
    EXPECT_EQ(refusal([&] { BitmapDecoder::Decode(BilevelTiff(14000, 14000)); }),
              "TIFF image data too short for its declared size");
}

// Pictures as compressible as real ones get (one flat colour) are not taken for
// files too short for their size, whatever the compression.
TEST(DecodeCapTest, FlatPicturesInEveryCompressionDecode) {
    imaging::Bitmap flat{2000, 2000, Bytes(size_t{2000} * 2000 * 4, 255)};
    EXPECT_EQ(BitmapDecoder::Decode(testing::EncodeJpeg(flat, {}, 75)).Image.Width, 2000);
    testing::TempDir dir;
    for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_PACKBITS, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE}) {
        testing::WriteTiff(dir / "flat.tif", flat, 1, false, compression);
        EXPECT_EQ(BitmapDecoder::Decode(testing::ReadFile(dir / "flat.tif")).Image.Width, 2000) << compression;
    }
}

}  // namespace
}  // namespace velmaro::imports
