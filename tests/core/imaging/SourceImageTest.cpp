/*
 * Checks SourceImage, which holds its pixels either as 8-bit RGBA or as 16-bit RGB; only one of
 * the two buffers is present. Marked8 and Marked16 build images whose values depend on position,
 * so a misplaced pixel shows up as a wrong number. The tests cover turning, block reduction that
 * stays in integers, shrinking to float planes in 0..1, bilinear sampling, and equal results for
 * one and several workers. Several tests run the same loop over both depths and choose the buffer
 * by whether Rgba8 is null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Errors.h"
#include "core/imaging/Par.h"
#include "core/imaging/SourceImage.h"

namespace velmaro::imaging {
namespace {

// Pixel (x, y) of channel c holds a value that names its position.
SourceImage Marked8(int32_t w, int32_t h, uint8_t alpha = 200) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
            // Pixel (3, 2) reads 32. On larger images the value wraps at 256, so (36, 28) stores
            // 388 - 256 = 132; tests on such sizes compare against the stored bytes, not this
            // formula.
            p[0] = static_cast<uint8_t>(x * 10 + y);
            p[1] = static_cast<uint8_t>(y * 10 + x);
            p[2] = static_cast<uint8_t>(x + y);
            p[3] = alpha;
        }
    }
    return SourceImage(w, h, std::move(pixels));
}

SourceImage Marked16(int32_t w, int32_t h) {
    std::vector<uint16_t> pixels(static_cast<size_t>(w) * h * 3);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint16_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint16_t>(x * 1000 + y);
            p[1] = static_cast<uint16_t>(y * 1000 + x);
            // Counts down from 60000, so the upper part of the 16-bit range is exercised as well.
            p[2] = static_cast<uint16_t>(60000 - x - y);
        }
    }
    return SourceImage(w, h, std::move(pixels));
}

std::vector<uint8_t> Pixel8(const SourceImage& image, int32_t x, int32_t y) {
    // For 8-bit images only, as the RGBA buffer is read without a null check.
    const uint8_t* p = image.Rgba8()->data() + (static_cast<size_t>(y) * image.Width() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(SourceImageTest, ConstructorsCheckLengthAndKeepTheBuffer) {
    // A 3 x 2 image needs 24 bytes in 8-bit and 18 values in 16-bit form, so these two are each
    // one short.
    EXPECT_THROW(SourceImage(3, 2, std::vector<uint8_t>(23)), ArgumentError);
    EXPECT_THROW(SourceImage(3, 2, std::vector<uint16_t>(17)), ArgumentError);
    EXPECT_THROW(SourceImage(-1, 2, std::vector<uint8_t>(8)), ArgumentError);
    // A buffer longer than the 24 bytes needed is accepted and kept as it is, so its size may
    // exceed the image.
    std::vector<uint8_t> longer(30, 7);
    const uint8_t* data = longer.data();
    const SourceImage image(3, 2, std::move(longer));
    EXPECT_EQ(image.Rgba8()->data(), data);
    EXPECT_EQ(image.BitsPerChannel(), 8);
    EXPECT_EQ(image.Channels(), 4);
    EXPECT_EQ(image.Rgb16(), nullptr);
    const SourceImage deep(3, 2, std::vector<uint16_t>(18));
    EXPECT_EQ(deep.BitsPerChannel(), 16);
    EXPECT_EQ(deep.Channels(), 3);
    EXPECT_DOUBLE_EQ(SourceImage(6000, 4000, std::vector<uint16_t>(6000u * 4000u * 3u)).Megapixels(), 24.0);
}

TEST(SourceImageTest, RotateQuarterMapsCornersAndKeepsInstanceOnFullTurns) {
    const SourceImage image = Marked8(4, 3);
    for (int32_t k : {0, 4, -8}) {
        // Whole turns, negative ones too, hand back the same pixel buffer instead of a copy.
        EXPECT_TRUE(image.RotateQuarter(k).SharesPixelsWith(image)) << k;
    }
    const SourceImage cw = image.RotateQuarter(1);
    ASSERT_EQ(cw.Width(), 3);
    ASSERT_EQ(cw.Height(), 4);
    // A clockwise turn brings the bottom-left corner to the top-left.
    EXPECT_EQ(Pixel8(cw, 0, 0), Pixel8(image, 0, 2));
    EXPECT_EQ(Pixel8(cw, 2, 0), Pixel8(image, 0, 0));
    EXPECT_EQ(*image.RotateQuarter(-1).Rgba8(), *image.RotateQuarter(3).Rgba8());
    // Two quarter turns must equal one half turn, which ties the separate cases together without
    // listing the pixels.
    EXPECT_EQ(*cw.RotateQuarter(1).Rgba8(), *image.RotateQuarter(2).Rgba8());
    EXPECT_EQ(Pixel8(image.RotateQuarter(2), 0, 0), Pixel8(image, 3, 2));
    // Three quarters clockwise is one turn the other way, so the top-right corner lands at the
    // top-left.
    EXPECT_EQ(Pixel8(image.RotateQuarter(3), 0, 0), Pixel8(image, 3, 0));
    const SourceImage deep = Marked16(5, 2).RotateQuarter(1);
    EXPECT_EQ(deep.Width(), 2);
    EXPECT_EQ((*deep.Rgb16())[0], 1u);  // source (0, 1)
}

TEST(SourceImageTest, BoxReduceDropsRemaindersAndMakesOpaque) {
    // Alpha is set to 0 here so that the 255 expected below can only come from the reduction.
    const SourceImage image = Marked8(10, 7, 0);
    const SourceImage reduced = image.BoxReduce(3);
    // 10 / 3 and 7 / 3 round down to 3 and 2, so column 9 and row 6 belong to no block.
    ASSERT_EQ(reduced.Width(), 3);
    ASSERT_EQ(reduced.Height(), 2);
    // Block (1, 1) covers x 3..5, y 3..5: R = 10x + y averages to 44, G to 44, B to 8.
    EXPECT_EQ(Pixel8(reduced, 1, 1), (std::vector<uint8_t>{44, 44, 8, 255}));
    const SourceImage deep = Marked16(4, 4).BoxReduce(2);
    // R over x 0..1, y 0..1 = (0 + 1 + 1000 + 1001) / 4 = 500 (truncated from 500.5).
    EXPECT_EQ((*deep.Rgb16())[0], 500u);
    EXPECT_THROW(image.BoxReduce(0), ArgumentError);
}

// Every reduced pixel is the truncated integer mean of its block, at either depth,
// for reductions that leave remainders and for one that keeps a single pixel.
TEST(SourceImageTest, BoxReduceIsTheIntegerMeanOfEveryBlock) {
    for (const SourceImage& image : {Marked8(37, 29), Marked16(37, 29)}) {
        for (const int32_t n : {2, 3, 5, 29}) {
            const SourceImage reduced = image.BoxReduce(n);
            ASSERT_EQ(reduced.Width(), 37 / n);
            ASSERT_EQ(reduced.Height(), 29 / n);
            for (int32_t j = 0; j < reduced.Height(); ++j) {
                for (int32_t i = 0; i < reduced.Width(); ++i) {
                    // Only the three colours are compared, as the reduction replaces alpha.
                    for (int c = 0; c < 3; ++c) {
                        uint64_t sum = 0;
                        for (int32_t y = j * n; y < (j + 1) * n; ++y) {
                            for (int32_t x = i * n; x < (i + 1) * n; ++x)
                                sum += image.Rgba8() ? (*image.Rgba8())[(static_cast<size_t>(y) * 37 + x) * 4 + c]
                                                     : (*image.Rgb16())[(static_cast<size_t>(y) * 37 + x) * 3 + c];
                        }
                        const size_t at = static_cast<size_t>(j) * reduced.Width() + i;
                        const uint64_t got =
                            reduced.Rgba8() ? (*reduced.Rgba8())[at * 4 + c] : (*reduced.Rgb16())[at * 3 + c];
                        ASSERT_EQ(got, sum / (static_cast<uint64_t>(n) * n)) << n << " " << i << "," << j << " " << c;
                    }
                }
            }
        }
    }
}

// Blocks of uneven sizes (a shrink by a fraction) at both depths: every output is
// the mean of its block's pixels added one by one.
TEST(SourceImageTest, DownscaleIsTheMeanOfEveryUnevenBlock) {
    for (const SourceImage& image : {Marked8(37, 29), Marked16(37, 29)}) {
        const float unit = image.Rgba8() ? 1.0f / 255.0f : 1.0f / 65535.0f;
        const Rgb out = image.Downscale(10);  // 10 x 8, blocks of 3 or 4 by 3 or 4
        ASSERT_EQ(out.Width, 10);
        ASSERT_EQ(out.Height, 8);
        const double sx = 37.0 / 10, sy = 29.0 / 8;
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 10; ++x) {
                // Block borders are cut down to whole pixels, and one block ends where the next
                // begins, so no pixel is skipped or counted twice. At 3.7 columns per block the
                // borders are 0, 3, 7 and 11, giving widths 3, 4 and 4.
                const auto x0 = static_cast<int32_t>(x * sx), x1 = static_cast<int32_t>((x + 1) * sx);
                const auto y0 = static_cast<int32_t>(y * sy), y1 = static_cast<int32_t>((y + 1) * sy);
                double sum = 0;
                for (int32_t yy = y0; yy < y1; ++yy) {
                    for (int32_t xx = x0; xx < x1; ++xx)
                        sum += image.Rgba8() ? (*image.Rgba8())[(static_cast<size_t>(yy) * 37 + xx) * 4 + 1]
                                             : (*image.Rgb16())[(static_cast<size_t>(yy) * 37 + xx) * 3 + 1];
                }
                const double count = static_cast<double>(y1 - y0) * (x1 - x0);
                // Exact equality holds only if the steps match: mean in double, cast to float,
                // then multiply by the unit. Another order could change the last bit.
                ASSERT_EQ(out.G[static_cast<size_t>(y) * 10 + x], static_cast<float>(sum / count) * unit)
                    << x << "," << y;
            }
        }
    }
}

TEST(SourceImageTest, DownscaleSizesAndValues) {
    struct Case {
        int32_t w, h, maxSide, outW, outH;
    };
    // The longer side is brought down to the limit and the other is rounded: 4000 * 800 / 6000 is
    // 533.3, so 533. Small images are not enlarged, and a side does not drop below 1, as 3 x 1000
    // shows.
    const Case cases[] = {{6000, 4000, 800, 800, 533}, {500, 300, 800, 500, 300}, {3, 1000, 2, 1, 2}, {5, 2, 2, 2, 1}};
    for (const Case& c : cases) {
        const Rgb out =
            SourceImage(c.w, c.h, std::vector<uint8_t>(static_cast<size_t>(c.w) * c.h * 4)).Downscale(c.maxSide);
        EXPECT_EQ(out.Width, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(out.Height, c.outH) << c.w << "x" << c.h;
    }
    const SourceImage image = Marked8(5, 3);
    const Rgb same = image.Downscale(800);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            // Multiplies by 1/255 instead of dividing by 255, since the two can differ in the last
            // bit and the comparison is exact.
            EXPECT_EQ(same.R[y * 5 + x], static_cast<float>(x * 10 + y) * (1.0f / 255.0f));
        }
    }
    // 4 x 2 to 2 x 1: each output averages a 2 x 2 block before scaling.
    const Rgb half = Marked8(4, 2).Downscale(2);
    EXPECT_EQ(half.R[1], static_cast<float>((20 + 21 + 30 + 31) / 4.0) * (1.0f / 255.0f));
    const Rgb deep = Marked16(2, 2).Downscale(1);
    // The mean 500.5 keeps its fraction here, unlike in BoxReduce, which cuts it to 500.
    EXPECT_EQ(deep.G[0], static_cast<float>((0 + 1 + 1000 + 1001) / 4.0) * (1.0f / 65535.0f));
}

TEST(SourceImageTest, SampleIsBilinearWithCentresAndClampedEdges) {
    const SourceImage image = Marked8(4, 3);
    const float unit = 1.0f / 255.0f;
    EXPECT_EQ(image.Sample(0, 0)[0], 0.0f);
    // The far corner lies half a pixel beyond the last centre and is held at pixel (3, 2), which
    // stores 32.
    EXPECT_EQ(image.Sample(4, 3)[0], 32.0f * unit);
    EXPECT_EQ(image.Sample(-50, 1e9f)[0], 2.0f * unit);
    EXPECT_EQ(image.Sample(1.0f, 0.5f)[0], 5.0f * unit);  // half of pixel (0,0), half of (1,0)
    // The second channel holds y * 10 + x, so 0 in row 0 means that a NaN x is read as column 0.
    EXPECT_EQ(image.Sample(std::numeric_limits<float>::quiet_NaN(), 0.5f)[1], 0.0f);
    EXPECT_EQ(Marked16(2, 1).Sample(1.0f, 0.5f)[0], 500.0f * (1.0f / 65535.0f));
    // With no pixels there is no edge to hold a position at, so sampling must refuse.
    EXPECT_THROW(SourceImage(0, 3, std::vector<uint8_t>{}).Sample(0, 0), ArgumentError);
}

TEST(SourceImageTest, ParallelResultsMatchSerial) {
    const SourceImage image = Marked8(97, 211);
    const Rgb serial = image.Downscale(50);
    const SourceImage serialTurn = image.RotateQuarter(1);
    // The first pair of results must be taken before this line, or both sides would run on six
    // workers. Equality is exact, so splitting the work may not change a single value.
    Par::SetThreads(6);
    const Rgb parallel = image.Downscale(50);
    const SourceImage parallelTurn = image.RotateQuarter(1);
    Par::SetThreads(1);
    EXPECT_EQ(serial.R, parallel.R);
    EXPECT_EQ(serial.B, parallel.B);
    EXPECT_EQ(*serialTurn.Rgba8(), *parallelTurn.Rgba8());
}

}  // namespace
}  // namespace velmaro::imaging
