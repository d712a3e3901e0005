/*
 * Checks the PNG form of a master picture by taking the encoder's output apart by hand, by loading
 * it back and by comparing digests. Small masters come from a helper that turns listed RGBA pixels
 * into planes, so the expected bytes can be worked out on paper. The format test splits the file
 * into chunks, joins and inflates the image data and undoes the row filter. The other tests cover
 * save and load on disk, equal bytes for one and four workers, and the errors for unusable paths.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "base/Errors.h"
#include "base/WholeFile.h"
#include "core/imaging/Par.h"
#include "core/import/PngCodec.h"
#include "core/master/MasterPng.h"
#include "platform/Digest.h"
#include "tests/support/TempDir.h"

namespace velmaro::master {
namespace {

// Pixels are listed row by row from the top. Their number must be a multiple of width, because the
// height is a truncating division while the loop runs over every listed pixel.
imaging::MasterImage Pixels(std::vector<std::array<float, 4>> rgba, int32_t width) {
    const auto height = static_cast<int32_t>(rgba.size()) / width;
    imaging::Rgb rgb(width, height);
    imaging::Plane alpha(rgba.size());
    for (size_t i = 0; i < rgba.size(); ++i) {
        rgb.R[i] = rgba[i][0];
        rgb.G[i] = rgba[i][1];
        rgb.B[i] = rgba[i][2];
        alpha[i] = rgba[i][3];
    }
    return imaging::MasterImage(std::move(rgb), std::move(alpha));
}

// Reads a big-endian number, the byte order of PNG lengths. The caller must make sure that four
// bytes exist from at onward.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

struct Chunk {
    std::string Type;
    std::vector<uint8_t> Data;
};

std::vector<Chunk> Chunks(const std::vector<uint8_t>& png) {
    std::vector<Chunk> chunks;
    // The 8-byte PNG signature is skipped. The smallest chunk has 12 bytes (length, type and
    // checksum of 4 each, no data), so the loop still takes an empty final chunk.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = Be32(png, at);
        chunks.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                          std::vector<uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + length)});
        // The stored length counts the data alone; the 12 bytes around it have to be added to
        // reach the next chunk. Checksums are stepped over, not compared.
        at += 12 + length;
    }
    return chunks;
}

TEST(MasterPng, BytesFollowTheFileFormat) {
    // Opaque, transparent, nearly transparent, out of range high and low.
    const imaging::MasterImage master = Pixels(
        {{0.2f, 0.4f, 0.6f, 1}, {0.9f, 0.9f, 0.9f, 0}, {0.9f, 0.9f, 0.9f, 0.001f}, {1.5f, -0.5f, 0.5f, 0.5f}}, 2);
    const std::vector<uint8_t> png = MasterPng::Encode(master);
    const std::vector<Chunk> chunks = Chunks(png);
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].Type, "IHDR");
    EXPECT_EQ(chunks[0].Data[8], 8);   // bit depth
    EXPECT_EQ(chunks[0].Data[9], 6);   // RGBA
    EXPECT_EQ(chunks[0].Data[12], 0);  // not interlaced
    EXPECT_EQ(chunks[1].Type, "sRGB");

    // PNG lets one zlib stream run over several IDAT chunks, so their data must be joined in file
    // order before it can be inflated.
    std::vector<uint8_t> deflated;
    for (const Chunk& c : chunks) {
        if (c.Type == "IDAT") deflated.insert(deflated.end(), c.Data.begin(), c.Data.end());
    }
    // Two rows of one filter byte and two 4-byte pixels: 2 * (1 + 8) = 18 bytes.
    std::vector<uint8_t> raw(2 * (1 + 2 * 4));
    uLongf size = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &size, deflated.data(), deflated.size()), Z_OK);
    ASSERT_EQ(size, raw.size());
    // Each row: filter "Sub" (1), then each byte minus the byte four to the left.
    EXPECT_EQ(raw[0], 1);
    EXPECT_EQ(raw[9], 1);
    // The first pixel of a row has no left neighbour and is stored as it is, so undoing starts at
    // byte 4. It must go upward, since each sum needs the already restored byte to its left, and
    // the cast wraps it modulo 256.
    auto unfilter = [&](size_t row) {
        std::vector<uint8_t> out(raw.begin() + row * 9 + 1, raw.begin() + row * 9 + 9);
        for (size_t i = 4; i < 8; ++i)
            out[i] = static_cast<uint8_t>(out[i] + out[i - 4]);
        return out;
    };
    // 0.2, 0.4 and 0.6 times 255 give 51, 102 and 153. The second pixel has alpha 0, so its 0.9
    // colour is written as zeros.
    EXPECT_EQ(unfilter(0), (std::vector<uint8_t>{51, 102, 153, 255, 0, 0, 0, 0}));
    // Alpha 0.001 * 255 = 0.255 rounds to 0, which clears that colour too. In the last pixel 1.5
    // and -0.5 are clamped to 255 and 0, and 0.5 gives 127.5, rounded up to 128.
    EXPECT_EQ(unfilter(1), (std::vector<uint8_t>{0, 0, 0, 0, 255, 0, 128, 128}));
}

TEST(MasterPng, SaveLoadRoundTripAndStableDigest) {
    velmaro::testing::TempDir dir;
    const imaging::MasterImage master = Pixels({{0.2f, 0.4f, 0.6f, 1},
                                                {0.9f, 0.9f, 0.9f, 0},
                                                {0.5f, 0.25f, 1, 0.5f},
                                                {0, 0, 0, 1},
                                                {1, 1, 1, 1},
                                                {0.3f, 0.3f, 0.3f, 0.75f}},
                                               3);
    const auto path = dir.Path() / "ana_kopya.png";
    const std::string digest = MasterPng::Save(master, path);
    const std::string bytes = *WholeFile::TryRead(path);
    EXPECT_EQ(digest, platform::Digest::Sha256Hex(bytes));
    EXPECT_EQ(MasterPng::Save(master, path), digest);  // replaced with the same bytes

    const imaging::MasterImage back = MasterPng::Load(path);
    ASSERT_EQ(back.Rgb.Width, 3);
    ASSERT_EQ(back.Rgb.Height, 2);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Values come back in steps of 1/255: 0.75 becomes byte 191 and loads as 191/255, not as
        // 0.75.
        EXPECT_EQ(back.Alpha[i], static_cast<float>(imaging::Rgb::B8(master.Alpha[i])) / 255.0f);
        const float expectR = back.Alpha[i] == 0 ? 0 : static_cast<float>(imaging::Rgb::B8(master.Rgb.R[i])) / 255.0f;
        EXPECT_EQ(back.Rgb.R[i], expectR);
    }
    // Values already on the 8-bit grid must not shift again, so saving a loaded master repeats the
    // file byte for byte.
    EXPECT_EQ(MasterPng::Save(back, dir.Path() / "again.png"), digest);
}

// Large enough for several compressed pieces: gradients, a transparent corner and
// noise, encoded on one worker and on several.
TEST(MasterPng, LargeMasterGivesTheSameBytesOnAnyWorkerCountAndDecodesToItsPixels) {
    const int32_t width = 700, height = 500;
    imaging::Rgb rgb(width, height);
    imaging::Plane alpha(rgb.R.size());
    uint32_t noise = 1;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            // Unsigned overflow wraps, so this gives the same noise in every run; the top byte is
            // the one used below.
            noise = noise * 1664525u + 1013904223u;
            rgb.R[i] = static_cast<float>(x) / width;
            rgb.G[i] = static_cast<float>(y) / height;
            rgb.B[i] = static_cast<float>(noise >> 24) / 255.0f;
            alpha[i] = x + y < 200 ? 0.0f : static_cast<float>((x * 7 + y) % 256) / 255.0f;
        }
    }
    const imaging::MasterImage master(std::move(rgb), std::move(alpha));
    imaging::Par::SetThreads(1);
    const std::vector<uint8_t> one = MasterPng::Encode(master);
    imaging::Par::SetThreads(4);
    const std::vector<uint8_t> four = MasterPng::Encode(master);
    // The worker count stays in force after the call, so it is put back before the first check
    // that could leave the test.
    imaging::Par::SetThreads(1);
    EXPECT_EQ(one, four);

    const imaging::Bitmap decoded = imports::PngCodec::Decode(one).Image;
    ASSERT_EQ(decoded.Width, width);
    ASSERT_EQ(decoded.Height, height);
    // Mismatches are counted and checked once, which avoids up to 350,000 separate failure
    // messages.
    size_t wrong = 0;
    for (size_t i = 0; i < master.Alpha.size(); ++i) {
        const uint8_t a = imaging::Rgb::B8(master.Alpha[i]);
        const auto colour = [&](float v) { return a == 0 ? uint8_t{0} : imaging::Rgb::B8(v); };
        const uint8_t expected[4] = {colour(master.Rgb.R[i]), colour(master.Rgb.G[i]), colour(master.Rgb.B[i]), a};
        wrong += !std::equal(expected, expected + 4, decoded.Pixels.begin() + static_cast<ptrdiff_t>(i) * 4);
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(MasterPng, UnreadableFilesFailWithThePath) {
    velmaro::testing::TempDir dir;
    const auto text = dir.Path() / "not.png";
    WholeFile::Write(text, "hello");
    // Wrong content, a missing file and a directory must all end in the same error type and
    // message.
    for (const auto& path : {text, dir.Path() / "missing.png", dir.Path()}) {
        try {
            MasterPng::Load(path);
            ADD_FAILURE() << path;
        } catch (const InvalidDataError& e) {
            EXPECT_EQ(std::string(e.what()), "PNG okunamadı: " + path.string());
        }
    }
    EXPECT_THROW(MasterPng::Save(Pixels({{0, 0, 0, 1}}, 1), dir.Path() / "no" / "such.png"), IoError);
}

}  // namespace
}  // namespace velmaro::master
