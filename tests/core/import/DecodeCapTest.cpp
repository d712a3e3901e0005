#include <gtest/gtest.h>

#include <string>

#include <webp/encode.h>

#include "TestImages.h"
#include "base/Errors.h"
#include "core/import/BitmapDecoder.h"
#include "core/import/DecodeLimits.h"

// The pixel cap, reached for every codec: each file below is sound in every way
// the decoder checks before it allocates, and declares just over 200 megapixels.
// The cap must refuse it by its own message, before any pixel memory is taken;
// without the cap each file would get as far as allocating and then decode or
// fail for another reason, so these cases do not depend on the machine's memory.
namespace velmaro::import {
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

// A bilevel, uncompressed TIFF with one strip; the strip's bytes need not be there,
// as nothing reads them before the pixels are allocated.
Bytes CappedTiff() {
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const std::pair<uint16_t, uint32_t> entries[] = {
        {256, CapWidth}, {257, CapHeight}, {258, 1},
        {259, 1},        {262, 1},         {273, 200},
        {277, 1},        {278, CapHeight}, {279, (CapWidth + 7) / 8 * CapHeight},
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
        {"JPEG", jpeg}, {"PNG", png}, {"BMP", CappedBmp()}, {"TIFF", CappedTiff()}, {"WebP", CappedWebp()},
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

}  // namespace
}  // namespace velmaro::import
