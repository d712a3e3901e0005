/*
 * Checks how an embedded JPEG preview is decoded: the scale in eighths chosen for a target size,
 * the reported stored size, and the refusal of unusable data. EmbeddedJpeg::Decode is run on
 * generated pictures, and the rounding to eighths is then tested directly on JpegCodec.
 */
#include <gtest/gtest.h>

#include "TestImages.h"
#include "core/import/EmbeddedJpeg.h"
#include "core/import/JpegCodec.h"

namespace velmaro::imports {
namespace {

TEST(EmbeddedJpegTest, ChoosesTheDecodeSizeFromTheUse) {
    struct Case {
        int32_t w, h;
        int64_t fullLongSide;
        bool scoreCapable;
        int32_t outW, outH;
    };
    // A preview that can be scored decodes at half size; the others aim for a long side of 1600.
    // In the first case 1728 falls just short of half of 3522, which is 1761, and the preview is
    // not score capable.
    const Case cases[] = {
        {1728, 1152, 3522, false, 1728, 1152},   // 7/8 gives 1512, short of 0.97 x 1600: full size
        {1616, 1080, 6000, false, 1616, 1080},   // 1600 of 1616 is nearest to 8/8
        {1200, 800, 1200, true, 600, 400},       // a full-size preview decodes at half
        {1200, 800, 0, true, 600, 400},          // no full size known: its own
        {960, 640, 8000, false, 960, 640},       // below maxSide already
        {3200, 2000, 16000, false, 1600, 1000},  // 4/8 reaches 1600 exactly
    };
    for (const Case& c : cases) {
        const testing::Bytes jpeg = testing::EncodeJpeg(testing::Quadrants(c.w, c.h), {}, 80);
        const auto decoded = EmbeddedJpeg::Decode(jpeg, c.fullLongSide, 0.5, 1600);
        ASSERT_TRUE(decoded.has_value()) << c.w;
        EXPECT_EQ(decoded->ScoreCapable, c.scoreCapable) << c.w;
        // The embedded size is the stored one, whatever the scale: the last case reports 3200
        // although the image comes out 1600 wide.
        EXPECT_EQ(decoded->EmbeddedWidth, c.w);
        EXPECT_EQ(decoded->EmbeddedHeight, c.h);
        EXPECT_EQ(decoded->Image.Width(), c.outW) << c.w;
        EXPECT_EQ(decoded->Image.Height(), c.outH) << c.w;
    }
}

TEST(EmbeddedJpegTest, IgnoresThePreviewsOwnOrientationAndRefusesGarbage) {
    const testing::Bytes jpeg = testing::EncodeJpeg(
        testing::Quadrants(64, 32), {{JPEG_APP0 + 1, testing::ExifSegmentPayload(testing::OrientationBlock(6))}});
    const auto decoded = EmbeddedJpeg::Decode(jpeg, 0, 0.5, 1600);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->Image.Width(), 32);  // half of the stored 64 x 32, not turned
    // A start marker and an empty APP0 segment hold no picture; this gives an empty result and not
    // an exception.
    EXPECT_EQ(EmbeddedJpeg::Decode(testing::Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 2}, 0, 0.5, 1600), std::nullopt);
    EXPECT_EQ(EmbeddedJpeg::Decode(testing::Bytes{}, 0, 0.5, 1600), std::nullopt);
}

TEST(EmbeddedJpegTest, NearestDecoderScale) {
    struct Case {
        float scale;
        int32_t eighths;
    };
    // The scale is multiplied by 8, rounded and kept within 1 to 8: 0.926 gives 7.4 and so 7,
    // while 0.01 gives 0.08 and is raised to 1.
    for (const Case& c : {Case{0.99f, 8}, Case{0.926f, 7}, Case{0.5f, 4}, Case{0.3f, 2}, Case{0.01f, 1}, Case{0.0f, 1},
                          Case{3.0f, 8}}) {
        EXPECT_EQ(JpegCodec::NearestEighths(c.scale), c.eighths) << c.scale;
    }
}

}  // namespace
}  // namespace velmaro::imports
