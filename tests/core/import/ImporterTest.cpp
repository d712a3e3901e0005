/*
 * Feeds the importer small generated images, in temporary folders, and compares what comes back
 * with known pixels, sizes, hashes and messages. Most tests follow one path: encoded bytes are
 * written to a file, Importer::Load turns it into an ImportResult, and At, Near or a whole-buffer
 * comparison judges the pixels. The orientation tests share one table and ExpectUpright, so each
 * container format is held to the same expected corners. JPEG checks allow a tolerance because the
 * format is lossy, while the lossless formats must match exactly. Refusals are checked by exact
 * text through ExpectMessage, and by exception type where a caller may depend on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <webp/encode.h>

#include "TestImages.h"
#include "base/Errors.h"
#include "core/import/Importer.h"
#include "core/import/JpegCodec.h"
#include "core/import/Orientation.h"
#include "core/import/RawImport.h"
#include "platform/Digest.h"
#include "support/TempDir.h"

namespace velmaro::imports {
namespace {

using testing::Bytes;
using testing::Colour;
using testing::PatchJpegSize;
using testing::PatchPngSize;

// Reads one pixel's colour from a buffer of tightly packed rows, four bytes a pixel, and drops
// alpha. With width 6, pixel (1, 2) starts at byte (2 * 6 + 1) * 4 = 52. There is no bounds check,
// so callers must know the image's size first.
Colour At(const imaging::SourceImage& image, int32_t x, int32_t y) {
    const uint8_t* p = image.Rgba8()->data() + (static_cast<size_t>(y) * image.Width() + x) * 4;
    return {p[0], p[1], p[2]};
}

// The tolerance is inclusive and applies to each channel on its own, so 0 demands equality. The
// channels widen to int before the subtraction, so 0 against 255 gives 255 rather than wrapping
// round.
bool Near(const Colour& a, const Colour& b, int tolerance) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(a[c] - b[c]) > tolerance) {
            return false;
        }
    }
    return true;
}

// Passes only if fn throws an Error whose whole text equals message. An exception outside the
// Error family is not caught here and fails the test instead. The concrete type goes unchecked,
// which is why several callers add an EXPECT_THROW.
template <typename Fn>
void ExpectMessage(Fn&& fn, const std::string& message) {
    try {
        fn();
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), message);
    }
}

TEST(ImporterTest, DetectAndIsSupportedByExtension) {
    struct Case {
        const char* name;
        SourceFormat format;
        bool supported;
    };
    // The rows mix letter case on purpose. A dot in a folder name must not count as an extension,
    // yet the bare name ".jpeg" must, although std::filesystem gives such a name no extension.
    // Other covers both supported and unsupported names, so the format alone can't tell whether a
    // file may be imported.
    const Case cases[] = {
        {"IMG_1.CR3", SourceFormat::Raw, true},  {"a.Dng", SourceFormat::Raw, true},
        {"b.X3F", SourceFormat::Raw, true},      {"c.HIF", SourceFormat::Heic, true},
        {"d.JPE", SourceFormat::Jpeg, true},     {"e.tiff", SourceFormat::Other, true},
        {"X.TIF", SourceFormat::Other, true},    {"f.WebP", SourceFormat::Other, true},
        {"g.gif", SourceFormat::Other, false},   {"noextension", SourceFormat::Other, false},
        {"p.PNG", SourceFormat::Png, true},      {"/photos.jpg/readme", SourceFormat::Other, false},
        {"IMAGE.JPG", SourceFormat::Jpeg, true}, {".jpeg", SourceFormat::Jpeg, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Importer::Detect(c.name), c.format) << c.name;
        EXPECT_EQ(Importer::IsSupported(c.name), c.supported) << c.name;
    }
}

TEST(ImporterTest, RefusesHeicAndRawWithTheirMessages) {
    testing::TempDir dir;
    // Three bytes that form no image, so the HEIC message can only come from the file's extension.
    testing::WriteFile(dir / "x.heic", Bytes{1, 2, 3});
    ExpectMessage([&] { Importer::Load(dir / "x.heic"); },
                  "HEIC bu platformda henüz desteklenmiyor (Windows: HEIF eklentisi + WIC; açık iş)");
    EXPECT_THROW(Importer::Load(dir / "x.heic"), NotSupportedError);
    // Without a usable RAW bridge library, RAW files are refused.
    const LibRaw noBridge(nullptr);
    // The CR2 file is never created, so the absent bridge has to be reported before a missing file
    // could be. This line pins the exception type and the next statement the text.
    EXPECT_THROW(RawImport::Load(noBridge, {}, dir / "IMG_2.CR2", true, true, true), NotSupportedError);
    ExpectMessage([&] { RawImport::Load(noBridge, {}, dir / "IMG_2.CR2", true, true, true); },
                  "RAW desteği yok: velmaro_raw/libraw yerel kütüphanesi bulunamadı");
}

// Each orientation names where the stored corners must end up once upright:
// upright top-left, top-right, bottom-left, bottom-right.
struct OrientationCase {
    // The EXIF orientation value, 1 to 8.
    int orientation;
    std::array<Colour, 4> corners;
};

// Row 1 is the stored picture itself: red, green, blue, white. In row 6 a quarter turn clockwise
// brings the stored bottom-left to the top-left, so blue comes first, then red, white and green.
const OrientationCase OrientationCases[] = {
    {1, {testing::Red, testing::Green, testing::Blue, testing::White}},
    {2, {testing::Green, testing::Red, testing::White, testing::Blue}},
    {3, {testing::White, testing::Blue, testing::Green, testing::Red}},
    {4, {testing::Blue, testing::White, testing::Red, testing::Green}},
    {5, {testing::Red, testing::Blue, testing::Green, testing::White}},
    {6, {testing::Blue, testing::Red, testing::White, testing::Green}},
    {7, {testing::White, testing::Green, testing::Blue, testing::Red}},
    {8, {testing::Green, testing::White, testing::Red, testing::Blue}},
};

// Checks the size, the reported orientation and the four corners of one loaded image. A failed
// ASSERT leaves only this helper, so the calling loop still goes on to the next orientation.
void ExpectUpright(const ImportResult& result, const OrientationCase& c, int32_t storedW, int32_t storedH,
                   int tolerance) {
    // Orientations 5 to 8 exchange the axes: a stored 400 x 300 frame must come out 300 x 400.
    const bool swaps = c.orientation >= 5;
    // The size has to be settled before the corners are read, because At would index past the
    // buffer of a smaller image.
    ASSERT_EQ(result.Image.Width(), swaps ? storedH : storedW) << c.orientation;
    ASSERT_EQ(result.Image.Height(), swaps ? storedW : storedH) << c.orientation;
    // The original size is reported as seen upright, not as stored in the file.
    EXPECT_EQ(result.OriginalWidth, result.Image.Width());
    EXPECT_EQ(result.OriginalHeight, result.Image.Height());
    // The file's orientation value is still reported after the pixels have been turned, so it is a
    // record of the source and not an instruction to rotate again.
    EXPECT_EQ(result.ExifOrientation, c.orientation);
    const int32_t w = result.Image.Width() - 1, h = result.Image.Height() - 1;
    const std::array<Colour, 4> seen = {At(result.Image, 0, 0), At(result.Image, w, 0), At(result.Image, 0, h),
                                        At(result.Image, w, h)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Near(seen[i], c.corners[i], tolerance)) << "orientation " << c.orientation << " corner " << i;
    }
}

TEST(ImporterTest, JpegOrientationsComeOutUpright) {
    testing::TempDir dir;
    for (const OrientationCase& c : OrientationCases) {
        const auto path = dir / ("o" + std::to_string(c.orientation) + ".jpg");
        // The second argument alternates between false for odd and true for even orientations, so
        // both kinds of block are read in one pass over the table.
        const Bytes exif = testing::OrientationBlock(c.orientation, c.orientation % 2 == 0);
        testing::WriteFile(path, testing::EncodeJpeg(testing::Quadrants(400, 300),
                                                     {{JPEG_APP0 + 1, testing::ExifSegmentPayload(exif)}}));
        // JPEG is lossy, so each channel of a corner may miss its colour by up to 8.
        ExpectUpright(Importer::Load(path), c, 400, 300, 8);
    }
}

TEST(ImporterTest, LoadBitmapReturnsUprightPixelsAndTheStoredOrientation) {
    testing::TempDir dir;
    const Bytes exif = testing::OrientationBlock(6);
    testing::WriteFile(dir / "o6.png", testing::EncodePng(testing::Quadrants(6, 4), exif));
    const DecodedBitmap decoded = Importer::LoadBitmap(dir / "o6.png");
    EXPECT_EQ(decoded.Orientation, 6);
    // The stored frame is 6 x 4, and orientation 6 exchanges the sides.
    ASSERT_EQ(decoded.Image.Width, 4);
    ASSERT_EQ(decoded.Image.Height, 6);
    EXPECT_EQ(decoded.Image.Pixels[0], 0);  // upright top-left is the stored bottom-left: blue
    EXPECT_EQ(decoded.Image.Pixels[2], 255);
}

TEST(ImporterTest, PngTiffOrientationsComeOutUprightExactly) {
    testing::TempDir dir;
    for (const OrientationCase& c : OrientationCases) {
        const auto png = dir / ("o" + std::to_string(c.orientation) + ".png");
        // A frame of 6 x 4 is not square, so a missed exchange of axes for orientations 5 to 8
        // shows in the size and not just in the corners.
        testing::WriteFile(png, testing::EncodePng(testing::Quadrants(6, 4), testing::OrientationBlock(c.orientation)));
        ExpectUpright(Importer::Load(png), c, 6, 4, 0);
        const auto tif = dir / ("o" + std::to_string(c.orientation) + ".tif");
        testing::WriteTiff(tif, testing::Quadrants(6, 4), c.orientation);
        ExpectUpright(Importer::Load(tif), c, 6, 4, 0);
    }
}

TEST(ImporterTest, ResultFactsAndHashOfTheDecodedBytes) {
    testing::TempDir dir;
    const auto path = dir / "shot.png";
    const Bytes bytes = testing::EncodePng(testing::Quadrants(10, 8));
    testing::WriteFile(path, bytes);
    const ImportResult result = Importer::Load(path);
    EXPECT_EQ(result.Format, SourceFormat::Png);
    EXPECT_EQ(result.Path, std::filesystem::absolute(path).string());
    EXPECT_EQ(result.FileSize, static_cast<int64_t>(bytes.size()));
    // The hash taken during the import must equal the one computed by reading the file separately.
    EXPECT_EQ(result.Sha256, Importer::Sha256(path));
    // A SHA-256 digest has 32 bytes, hence 64 hexadecimal digits.
    EXPECT_EQ(result.Sha256.size(), 64u);
    EXPECT_FALSE(result.HalfSize);
    EXPECT_GE(result.DecodeMs, 0.0);
    EXPECT_EQ(result.Image.BitsPerChannel(), 8);
    // Passing default-constructed options must give the same hash and pixels as passing none.
    const ImportResult defaults = Importer::Load(path, ImportOptions{});
    EXPECT_EQ(defaults.Sha256, result.Sha256);
    EXPECT_EQ(*defaults.Image.Rgba8(), *result.Image.Rgba8());
    EXPECT_EQ(result, result);
    EXPECT_NE(result, defaults);  // different pixel buffers
    EXPECT_NE(ToText(result).find("Format = Png"), std::string::npos);
}

// A frame with fine detail, so that its JPEG spans many of the pieces the
// importer reads and its pixels have room to differ.
imaging::Bitmap Speckled(int32_t w, int32_t h) {
    imaging::Bitmap frame{w, h, Bytes(static_cast<size_t>(w) * h * 4)};
    // The seed is fixed, so each run gets the same frame and the same encoded length.
    uint32_t state = 7;
    for (size_t i = 0; i < frame.Pixels.size(); ++i) {
        // A linear congruential step that relies on unsigned arithmetic wrapping at 32 bits. The
        // low bits of such a generator repeat quickly, so the next line takes the top four.
        state = state * 1664525u + 1013904223u;
        // Every fourth byte is opaque alpha. The others hold the column divided by 8 plus noise
        // from 0 to 15. At column 1199 that is at most 149 + 15 = 164, so the shading never wraps.
        // A frame wider than 1928 pixels could pass 255 and would.
        frame.Pixels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>((i / 4 % static_cast<size_t>(w)) / 8 + (state >> 28));
    }
    return frame;
}

// The importer pulls a JPEG in pieces while hashing it; the result must be the
// decode of the whole file's bytes and the hash and size those of the whole file,
// including anything after the image's end. A cut file fails as the whole-file
// decode does, and decodes the same where a caller accepts cut data.
TEST(ImporterTest, JpegReadInPiecesMatchesTheWholeFile) {
    const Bytes large = testing::EncodeJpeg(Speckled(1200, 1000), {}, 95);  // a frame past the large-page size
    const Bytes rotated = testing::EncodeJpeg(
        Speckled(1024, 768), {{JPEG_APP0 + 1, testing::ExifSegmentPayload(testing::OrientationBlock(6))}}, 95);
    Bytes trailing = testing::EncodeJpeg(testing::Quadrants(64, 48));
    // The small image gets 100000 bytes after its end, which also lifts the file over the 65536
    // bytes demanded below.
    trailing.insert(trailing.end(), 100000, 0x5A);
    struct Case {
        std::string Name;
        // A reference, so the encoded vectors above must outlive the table.
        const Bytes& Data;
    };
    const Case cases[] = {{"large.jpg", large}, {"rotated.jpg", rotated}, {"trailing.jpg", trailing}};
    testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Guards the test's own premise: if an encoder change made a file smaller than this, the
        // test would stop here rather than pass without exercising reads in pieces.
        ASSERT_GT(c.Data.size(), 65536u);
        testing::WriteFile(dir / c.Name, c.Data);
        const ImportResult result = Importer::Load(dir / c.Name);
        DecodedBitmap whole = JpegCodec::Decode(c.Data);
        // The codec returns pixels as stored, so the expected picture still has to be turned,
        // whereas the importer does that itself. Only whole.Image is moved from, so
        // whole.Orientation can still be read on the next line.
        const imaging::Bitmap upright = Orientation::MakeUpright(std::move(whole.Image), whole.Orientation);
        EXPECT_EQ(result.ExifOrientation, whole.Orientation);
        ASSERT_EQ(result.Image.Width(), upright.Width);
        ASSERT_EQ(result.Image.Height(), upright.Height);
        EXPECT_TRUE(*result.Image.Rgba8() == upright.Pixels);
        EXPECT_EQ(result.FileSize, static_cast<int64_t>(c.Data.size()));
        EXPECT_EQ(result.Sha256, platform::Digest::Sha256Hex(c.Data));
    }
    // The stored height of 768 becomes the width, which shows that the rotated case really was
    // turned and did not merely agree with the reference.
    EXPECT_EQ(Importer::Load(dir / "rotated.jpg").Image.Width(), 768);

    // Two thirds of the file: the headers and many rows remain, but the compressed data stops
    // early.
    const Bytes cut(large.begin(), large.begin() + static_cast<std::ptrdiff_t>(large.size() * 2 / 3));
    testing::WriteFile(dir / "cut.jpg", cut);
    EXPECT_THROW(JpegCodec::Decode(cut), InvalidDataError);
    try {
        Importer::Load(dir / "cut.jpg");
        ADD_FAILURE() << "a cut JPEG imported";
    } catch (const InvalidDataError& e) {
        // The message carries the bare file name without its folder.
        EXPECT_EQ(std::string(e.what()), "çözülemedi: cut.jpg");
    }
    size_t offset = 0;
    // Hands out at most 5000 bytes a call, even when more are asked for, and returns 0 once the
    // data runs out. For 12000 bytes and a large buffer the calls return 5000, 5000, 2000 and then
    // 0. The decoder must therefore take a short piece as normal and only an empty one as the end.
    const JpegCodec::ChunkReader pieces = [&cut, &offset](std::span<uint8_t> into) {
        const size_t count = std::min({into.size(), cut.size() - offset, size_t{5000}});
        std::copy_n(cut.begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
        offset += count;
        return count;
    };
    EXPECT_THROW(JpegCodec::Decode(pieces), InvalidDataError);
    // The reader captures offset by reference and the refused decode has advanced it. Without this
    // reset the second decode would start in the middle of the data.
    offset = 0;
    const DecodedBitmap accepted = JpegCodec::Decode(pieces, 8, TruncatedJpeg::Accept);
    // The whole buffers are compared, so the rows that the cut left without data must also be
    // filled in the same way on both routes.
    EXPECT_TRUE(accepted.Image.Pixels == JpegCodec::Decode(cut, 8, TruncatedJpeg::Accept).Image.Pixels);
}

TEST(ImporterTest, Sha256OfAFile) {
    testing::TempDir dir;
    testing::WriteFile(dir / "abc", Bytes{'a', 'b', 'c'});
    // The standard SHA-256 test value for "abc"; the one further down is the digest of zero bytes,
    // so an empty file is hashed and not refused.
    EXPECT_EQ(Importer::Sha256(dir / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    testing::WriteFile(dir / "empty", Bytes{});
    EXPECT_EQ(Importer::Sha256(dir / "empty"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_THROW(Importer::Sha256(dir / "missing"), FileNotFoundError);
    // On Linux a folder can be opened for reading and fails only when it is read, so the read
    // error must be noticed too. It is expected as an IoError, where a missing file has its own
    // type.
    EXPECT_THROW(Importer::Sha256(dir.Path()), IoError);
}

TEST(ImporterTest, PixelFormatsDecodeToStraightRgba) {
    testing::TempDir dir;
    imaging::Bitmap image = testing::Quadrants(4, 2);
    // With straight alpha this pixel must come back as (255, 0, 0, 128). Colour multiplied by
    // alpha would give 128 for the red.
    image.Pixels[3] = 128;  // a half-transparent red pixel keeps its colour
    struct Case {
        std::string name;
        Bytes bytes;
        bool keepsAlpha;
    };
    const Case cases[] = {
        {"rgba.png", testing::EncodePng(image), true},
        {"rgb.png", testing::EncodePng(image, {}, PNG_COLOR_TYPE_RGB), false},
        {"rgba16.png", testing::EncodePng(image, {}, PNG_COLOR_TYPE_RGBA, 16), true},
    };
    for (const Case& c : cases) {
        testing::WriteFile(dir / c.name, c.bytes);
        const ImportResult result = Importer::Load(dir / c.name);
        std::vector<uint8_t> expected = image.Pixels;
        // A file without an alpha channel has to load as fully opaque, so the 128 is replaced in
        // the expectation.
        if (!c.keepsAlpha) {
            expected[3] = 255;
        }
        EXPECT_EQ(*result.Image.Rgba8(), expected) << c.name;
    }
}

TEST(ImporterTest, BmpVariantsDecode) {
    testing::TempDir dir;
    // Covers rows stored from the bottom up and from the top down. A reader that ignored the
    // direction would return the rows in reverse, and the checks at (0, 0) and (0, 1) would catch
    // it.
    for (const auto& [bits, topDown] : {std::pair{24, false}, std::pair{32, true}, std::pair{8, false}}) {
        const auto path = dir / ("b" + std::to_string(bits) + ".bmp");
        testing::WriteFile(path, testing::EncodeBmp(bits, topDown));
        const ImportResult result = Importer::Load(path);
        EXPECT_EQ(At(result.Image, 0, 0), testing::Red) << bits;
        EXPECT_EQ(At(result.Image, 2, 0), testing::Blue) << bits;
        EXPECT_EQ(At(result.Image, 0, 1), testing::White) << bits;
        EXPECT_EQ((*result.Image.Rgba8())[3], 255) << bits;
    }
}

TEST(ImporterTest, ContentDecidesTheCodecNotTheName) {
    testing::TempDir dir;
    testing::WriteFile(dir / "actually-png.jpg", testing::EncodePng(testing::Quadrants(4, 4)));
    const ImportResult result = Importer::Load(dir / "actually-png.jpg");
    // Format still follows the name, so it can differ from the codec that did the decoding.
    EXPECT_EQ(result.Format, SourceFormat::Jpeg);
    EXPECT_EQ(At(result.Image, 3, 3), testing::White);
}

// Builds a 50-byte little-endian TIFF: 8 bytes of header, a directory of three 12-byte entries
// with its count, and a zero that ends the directory chain. Nothing says where pixels are stored,
// so no size makes it decodable.
Bytes TiffHeaderOnly(uint32_t w, uint32_t h) {
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0, 3, 0};
    b.reserve(b.size() + 3 * 12 + 4);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        // One entry: tag, type, a count of 1 and the value, low byte first. A value of 65500 is
        // written as DC FF 00 00. A 16-bit value belongs in the first two bytes of its field, so
        // the same layout serves both types used here.
        const uint8_t e[12] = {static_cast<uint8_t>(tag),
                               static_cast<uint8_t>(tag >> 8),
                               static_cast<uint8_t>(type),
                               0,
                               1,
                               0,
                               0,
                               0,
                               static_cast<uint8_t>(value),
                               static_cast<uint8_t>(value >> 8),
                               static_cast<uint8_t>(value >> 16),
                               static_cast<uint8_t>(value >> 24)};
        b.insert(b.end(), e, e + 12);
    };
    entry(256, 4, w);
    entry(257, 4, h);
    entry(258, 3, 8);
    b.insert(b.end(), {0, 0, 0, 0});
    return b;
}

TEST(ImporterTest, DamagedAndHostileFilesAreInvalidData) {
    testing::TempDir dir;
    const Bytes jpeg = testing::EncodeJpeg(testing::Quadrants(64, 48));
    const Bytes png = testing::EncodePng(testing::Quadrants(64, 48));
    Bytes hugeJpeg = jpeg;
    // Only the declared size changes, while the data remains that of a 64 x 48 image. At four
    // bytes a pixel, 65500 x 65500 would need 17,161,000,000 bytes, which overflows 32-bit
    // arithmetic. The side is also the largest that libjpeg itself accepts, so its own limit does
    // not reject the file.
    PatchJpegSize(hugeJpeg, 65500, 65500);
    Bytes hugePng = png;
    PatchPngSize(hugePng, 65500, 65500);
    Bytes hugeBmp = testing::EncodeBmp(24, false);
    // BMP keeps width and height as little-endian 32-bit fields at bytes 18 and 22. Only the low
    // two bytes of each are set here.
    hugeBmp[18] = 0xDC, hugeBmp[19] = 0xFF, hugeBmp[22] = 0xDC, hugeBmp[23] = 0xFF;  // 65500 x 65500
    const Bytes bmp = testing::EncodeBmp(24, false);
    struct Case {
        std::string name;
        Bytes bytes;
    };
    // The two TIFF rows differ in cause: one declares an enormous size, the other a modest one
    // with no pixel data. The WebP row has a RIFF size of 4, which covers just the WEBP tag and
    // leaves no room for an image chunk.
    const Case cases[] = {
        {"empty.jpg", {}},
        {"garbage.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
        {"header-only.jpg", Bytes(jpeg.begin(), jpeg.begin() + 200)},
        {"half.png", Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2))},
        {"short.bmp", Bytes(bmp.begin(), bmp.end() - 4)},
        {"huge.jpg", hugeJpeg},
        {"huge.png", hugePng},
        {"huge.bmp", hugeBmp},
        {"huge.tif", TiffHeaderOnly(65500, 65500)},
        {"empty.tif", TiffHeaderOnly(64, 64)},
        {"bad.webp", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'}},
    };
    for (const Case& c : cases) {
        testing::WriteFile(dir / c.name, c.bytes);
        ExpectMessage([&] { Importer::Load(dir / c.name); }, "çözülemedi: " + c.name);
        EXPECT_THROW(Importer::Load(dir / c.name), InvalidDataError) << c.name;
    }
    // Load gives an absent file, and below a folder with an image's name, the same text as
    // undecodable data. Importer::Sha256 in contrast throws FileNotFoundError for an absent file.
    ExpectMessage([&] { Importer::Load(dir / "missing.jpg"); }, "çözülemedi: missing.jpg");
    std::filesystem::create_directory(dir / "folder.png");
    ExpectMessage([&] { Importer::Load(dir / "folder.png"); }, "çözülemedi: folder.png");
}

// An extended WebP: a VP8X header announcing EXIF, the image, then the EXIF chunk.
Bytes WebpWithExif(const Bytes& simple, int32_t w, int32_t h, const Bytes& exif) {
    // Appends one RIFF chunk: tag, little-endian size, body, and a zero byte if the body is odd.
    // The size leaves the padding out, so a 5-byte body declares 5 but takes 4 + 4 + 5 + 1 = 14
    // bytes.
    auto chunk = [](Bytes& out, const char* tag, const Bytes& body) {
        out.insert(out.end(), tag, tag + 4);
        const uint32_t size = static_cast<uint32_t>(body.size());
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(size >> (8 * i)));
        out.insert(out.end(), body.begin(), body.end());
        if (body.size() % 2 != 0) out.push_back(0);
    };
    Bytes vp8x = {0x08, 0, 0, 0};  // flags: EXIF present
    // The header holds each side minus one in three little-endian bytes, so 6 x 4 becomes 5 0 0
    // and 3 0 0.
    for (int32_t v : {w - 1, h - 1}) {
        for (int i = 0; i < 3; ++i)
            vp8x.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    Bytes body = {'W', 'E', 'B', 'P'};
    chunk(body, "VP8X", vp8x);
    // The first 12 bytes are the simple file's own RIFF tag, size and WEBP tag. What follows is
    // already a complete chunk, so it is copied without passing through the lambda.
    body.insert(body.end(), simple.begin() + 12, simple.end());  // the image chunk as encoded
    chunk(body, "EXIF", exif);
    Bytes file;
    // The outer wrapper comes last because its size covers the whole finished body, including the
    // WEBP tag.
    chunk(file, "RIFF", body);
    return file;
}

TEST(ImporterTest, WebpDecodesLosslessExactly) {
    testing::TempDir dir;
    imaging::Bitmap image = testing::Quadrants(8, 6);
    // This is the alpha of the second pixel. It must not be 0, because libwebp's simple lossless
    // encoder may change the colour under fully transparent pixels, and the exact comparison below
    // would then fail.
    image.Pixels[7] = 90;  // straight alpha survives
    uint8_t* encoded = nullptr;
    // The stride is in bytes: 8 pixels of 4 bytes make 32. A return of 0 means that encoding
    // failed.
    const size_t size = WebPEncodeLosslessRGBA(image.Pixels.data(), 8, 6, 32, &encoded);
    ASSERT_GT(size, 0u);
    testing::WriteFile(dir / "q.webp", Bytes(encoded, encoded + size));
    // libwebp allocated the buffer, so it must be released with WebPFree, and only after its bytes
    // have been copied.
    WebPFree(encoded);
    const ImportResult result = Importer::Load(dir / "q.webp");
    EXPECT_EQ(result.Format, SourceFormat::Other);
    EXPECT_EQ(*result.Image.Rgba8(), image.Pixels);
}

TEST(ImporterTest, WebpOrientationsComeOutUpright) {
    testing::TempDir dir;
    const imaging::Bitmap image = testing::Quadrants(6, 4);
    uint8_t* encoded = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(image.Pixels.data(), 6, 4, 24, &encoded);
    ASSERT_GT(size, 0u);
    // A copy that outlives libwebp's buffer, since the loop wraps the same encoded image once for
    // each orientation.
    const Bytes simple(encoded, encoded + size);
    WebPFree(encoded);
    for (const OrientationCase& c : OrientationCases) {
        const auto path = dir / ("o" + std::to_string(c.orientation) + ".webp");
        testing::WriteFile(path, WebpWithExif(simple, 6, 4, testing::OrientationBlock(c.orientation)));
        ExpectUpright(Importer::Load(path), c, 6, 4, 0);
    }
}

TEST(ImporterTest, TiffAlphaStaysStraight) {
    testing::TempDir dir;
    imaging::Bitmap image = testing::Quadrants(4, 2);
    image.Pixels[3] = 128;  // half-transparent red
    image.Pixels[15] = 0;   // fully transparent green keeps no colour to recover
    testing::WriteTiff(dir / "alpha.tif", image, 1, true);
    const ImportResult result = Importer::Load(dir / "alpha.tif");
    const auto& pixels = *result.Image.Rgba8();
    // Dividing out the alpha must restore full red; colour left multiplied by its alpha would read
    // 128 here.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 128}));
    EXPECT_EQ(pixels[15], 0);
    // Bytes 16 to 19 are pixel 4, the first of the second row in an image 4 wide, and it is opaque
    // blue.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 16, pixels.begin() + 20), (std::vector<uint8_t>{0, 0, 255, 255}));
}

TEST(ImporterTest, CmykJpegBecomesRgb) {
    // Adobe CMYK JPEGs store inverted inks: the bytes (0, 255, 255, 255) are full cyan, no black.
    std::vector<uint8_t> cmyk(16 * 16 * 4);
    for (size_t i = 0; i < cmyk.size(); i += 4) {
        // One uniform colour leaves no edges to blur, so a tolerance of 3 is enough for the pixel
        // in the middle.
        cmyk[i] = 0, cmyk[i + 1] = 255, cmyk[i + 2] = 255, cmyk[i + 3] = 255;
    }
    const Bytes jpeg = testing::CompressJpeg(16, 16, 4, JCS_CMYK, cmyk.data(), {}, 100);
    testing::TempDir dir;
    testing::WriteFile(dir / "cmyk.jpg", jpeg);
    const ImportResult result = Importer::Load(dir / "cmyk.jpg");
    // If the bytes were taken as plain ink amounts, full magenta, yellow and black would give a
    // dark pixel instead of cyan.
    EXPECT_TRUE(Near(At(result.Image, 8, 8), Colour{0, 255, 255}, 3));
    EXPECT_EQ((*result.Image.Rgba8())[3], 255);
}

// The real portrait Debian ships with python3-skimage, against skimage's own reading.
TEST(ImporterTest, RealPortraitMatchesAnIndependentReader) {
    const std::filesystem::path portrait = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
    if (!std::filesystem::exists(portrait)) {
        GTEST_SKIP() << "python3-skimage is not installed";
    }
    const ImportResult result = Importer::Load(portrait);
    ASSERT_EQ(result.Image.Width(), 512);
    ASSERT_EQ(result.Image.Height(), 512);
    // Prints twelve numbers on one line, three channels for each of four points given as row, then
    // column. The loop that reads them must list the same points in the same order.
    const std::string command =
        std::string(testing::DebianPython()) + " -c \"import skimage.io as io; a = io.imread('" + portrait.string() +
        "'); print(*[int(v) for p in ((0, 0), (100, 200), (511, 300), (256, 511)) for v in a[p[0], p[1], :3]])\"";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    const bool read = fgets(line, sizeof line, pipe) != nullptr;
    // Closed before the assertion, so that a failed read doesn't leave the pipe open.
    pclose(pipe);
    ASSERT_TRUE(read);
    std::istringstream values(line);
    for (const auto& [y, x] : {std::pair{0, 0}, std::pair{100, 200}, std::pair{511, 300}, std::pair{256, 511}}) {
        Colour expected{};
        for (auto& v : expected) {
            // Read through an int, because extracting into a uint8_t would take a single character
            // and not a number.
            int value = 0;
            values >> value;
            v = static_cast<uint8_t>(value);
        }
        EXPECT_EQ(At(result.Image, x, y), expected) << x << "," << y;
    }
    // Through JPEG and back the picture stays close.
    testing::TempDir dir;
    imaging::Bitmap bitmap{512, 512, *result.Image.Rgba8()};
    testing::WriteFile(dir / "astronaut.jpg", testing::EncodeJpeg(bitmap, {}, 95));
    const ImportResult jpeg = Importer::Load(dir / "astronaut.jpg");
    double difference = 0;
    for (size_t i = 0; i < bitmap.Pixels.size(); ++i) {
        difference += std::abs(static_cast<int>((*jpeg.Image.Rgba8())[i]) - bitmap.Pixels[i]);
    }
    // The mean runs over every byte, alpha included. Where alpha is 255 on both sides it adds
    // nothing, so 3.0 overall leaves room for 4.0 on the colour bytes.
    EXPECT_LT(difference / static_cast<double>(bitmap.Pixels.size()), 3.0);
}

}  // namespace
}  // namespace velmaro::imports
