#include <gtest/gtest.h>

#include <vector>

#include "app/services/Bitmaps.h"
#include "base/Errors.h"

namespace velmaro::app {
namespace {

using imaging::Bitmap;

// A bitmap whose pixel (x, y) is (x, y, x + y, 7), so every block mean is known.
Bitmap Ramp(int32_t width, int32_t height) {
    Bitmap bitmap{width, height, {}};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            bitmap.Pixels.insert(bitmap.Pixels.end(),
                                 {static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x + y), 7});
        }
    }
    return bitmap;
}

std::vector<uint8_t> PixelAt(const Bitmap& bitmap, int32_t x, int32_t y) {
    const auto at = bitmap.Pixels.begin() + (static_cast<std::ptrdiff_t>(y) * bitmap.Width + x) * 4;
    return {at, at + 4};
}

TEST(BitmapsTest, TheFactorIsTheSmallestThatBringsTheLongestSideWithinTheLimit) {
    struct Case {
        int32_t Width, Height, Limit, Factor;
    };
    for (const Case& c : std::vector<Case>{{6000, 4000, 2400, 3},
                                           {2000, 1000, 2400, 1},
                                           {2400, 10, 2400, 1},
                                           {4801, 10, 2400, 2},
                                           {4802, 10, 2400, 3},
                                           {10, 7203, 2400, 4}}) {
        EXPECT_EQ(Bitmaps::ReductionFactor(c.Width, c.Height, c.Limit), c.Factor) << c.Width << "x" << c.Height;
    }
    EXPECT_THROW(Bitmaps::ReductionFactor(10, 10, 0), ArgumentError);
}

TEST(BitmapsTest, SourceFramesAreBoxReducedByWholeBlocks) {
    const DisplayImage shown = Bitmaps::FromSource(imaging::SourceImage::FromBitmap(Ramp(7, 5)), 2);
    EXPECT_EQ(shown.Scale, 1.0 / 3);
    ASSERT_EQ(shown.Bitmap.Width, 2);
    ASSERT_EQ(shown.Bitmap.Height, 1);
    // Block (3..5, 0..2): means of x = 4, y = 1, x + y = 5; alpha is dropped.
    EXPECT_EQ(PixelAt(shown.Bitmap, 1, 0), (std::vector<uint8_t>{4, 1, 5, 255}));

    const DisplayImage same = Bitmaps::FromSource(imaging::SourceImage::FromBitmap(Ramp(4, 3)), 4);
    EXPECT_EQ(same.Scale, 1);
    EXPECT_EQ(PixelAt(same.Bitmap, 3, 2), (std::vector<uint8_t>{3, 2, 5, 255}));
}

TEST(BitmapsTest, SixteenBitSamplesAreCutToEightBitsBeforeSumming) {
    // Red samples 0, 256, 512, 767 -> 0 + 1 + 2 + 2 = 5, / 4 = 1 (integer division).
    std::vector<uint16_t> rgb = {0, 65535, 100, 256, 65535, 100, 512, 65535, 100, 767, 65535, 100};
    const DisplayImage shown = Bitmaps::FromSource(imaging::SourceImage(2, 2, std::move(rgb)), 1);
    EXPECT_EQ(PixelAt(shown.Bitmap, 0, 0), (std::vector<uint8_t>{1, 255, 0, 255}));
}

TEST(BitmapsTest, MastersAreFlattenedOnTheBackground) {
    // Two rows of a transparent and an opaque pixel.
    imaging::Rgb colour(2, 2);
    colour.R = {1.0f, 0.2f, 1.0f, 0.2f};
    colour.G = {0.0f, 0.4f, 0.0f, 0.4f};
    colour.B = {0.5f, 0.6f, 0.5f, 0.6f};
    const imaging::MasterImage master(colour, imaging::Plane{0.0f, 1.0f, 0.0f, 1.0f});
    const DisplayImage shown = Bitmaps::FromMaster(master, 10, {0.0, 1.0, 0.25});
    // Transparent: the background exactly; opaque: its own colour (x * 255 + 0.5, truncated).
    EXPECT_EQ(PixelAt(shown.Bitmap, 0, 0), (std::vector<uint8_t>{0, 255, 64, 255}));
    EXPECT_EQ(PixelAt(shown.Bitmap, 1, 0), (std::vector<uint8_t>{51, 102, 153, 255}));

    const DisplayImage reduced = Bitmaps::FromMaster(master, 1, {0.0, 1.0, 0.25});
    ASSERT_EQ(reduced.Bitmap.Width, 1);
    EXPECT_EQ(reduced.Scale, 0.5);
    EXPECT_EQ(PixelAt(reduced.Bitmap, 0, 0), (std::vector<uint8_t>{26, 179, 108, 255}));
}

TEST(BitmapsTest, ThumbsAverageOnlyThePixelsABlockHolds) {
    const Bitmap wide = Bitmaps::Thumb(Ramp(1000, 400), 220);
    EXPECT_EQ(wide.Width, 200);
    EXPECT_EQ(wide.Height, 80);
    // Block (5..9, 5..9) of the ramp: x mean 7, y mean 7, (x + y) mean 14.
    EXPECT_EQ(PixelAt(wide, 1, 1), (std::vector<uint8_t>{7, 7, 14, 255}));

    // Two rows under a factor of 5: the one output row averages the 2 rows there are.
    Bitmap thin{1000, 2, std::vector<uint8_t>(1000 * 2 * 4, 200)};
    const Bitmap thumb = Bitmaps::Thumb(thin, 220);
    EXPECT_EQ(thumb.Width, 200);
    EXPECT_EQ(thumb.Height, 1);
    EXPECT_EQ(PixelAt(thumb, 0, 0), (std::vector<uint8_t>{200, 200, 200, 255}));

    const Bitmap small = Bitmaps::Thumb(Ramp(3, 2), 220);
    EXPECT_EQ(small,
              (Bitmap{3, 2, {0, 0, 0, 255, 1, 0, 1, 255, 2, 0, 2, 255, 0, 1, 1, 255, 1, 1, 2, 255, 2, 1, 3, 255}}));
}

TEST(BitmapsTest, RastersAreConvertedToStraightRgbaOrRefused) {
    // Two pixels premultiplied in B, G, R, A order, rows padded to 12 bytes.
    const std::vector<uint8_t> bytes = {50, 25, 100, 128, 0, 0, 0, 0, 9, 9, 9, 9,
                                        10, 20, 30,  255, 1, 2, 3, 0, 9, 9, 9, 9};
    const RasterView raster{2, 2, 12, PixelLayout::Bgra8888, AlphaKind::Premultiplied, bytes};
    const Bitmap bitmap = Bitmaps::FromRaster(raster);
    EXPECT_EQ(bitmap.Pixels, (std::vector<uint8_t>{199, 50, 100, 128, 0, 0, 0, 0, 30, 20, 10, 255, 0, 0, 0, 0}));

    const RasterView opaque{1, 1, 4, PixelLayout::Rgba8888, AlphaKind::Opaque, std::span(bytes).first(4)};
    EXPECT_EQ(Bitmaps::FromRaster(opaque).Pixels, (std::vector<uint8_t>{50, 25, 100, 255}));

    for (const PixelLayout layout : {PixelLayout::Rgb565, PixelLayout::Alpha8}) {
        EXPECT_THROW(Bitmaps::FromRaster({2, 2, 12, layout, AlphaKind::Straight, bytes}), NotSupportedError);
    }
    // Rows that reach past the bytes, or a stride shorter than a row.
    EXPECT_THROW(Bitmaps::FromRaster({2, 3, 12, PixelLayout::Rgba8888, AlphaKind::Straight, bytes}), InvalidDataError);
    EXPECT_THROW(Bitmaps::FromRaster({3, 2, 8, PixelLayout::Rgba8888, AlphaKind::Straight, bytes}), InvalidDataError);
}

}  // namespace
}  // namespace velmaro::app
