/*
 * Checks TIFF output from three sides: the exact bytes of a tiny image, the tags and pixels that
 * the separate TIFF tools read back, and the folder after refused writes. Each test writes into
 * its own temporary folder and compares either the raw bytes, through Hex, or the text that Output
 * collects from a tool. The tests that use Output need tiffdump and tiffinfo on the search path.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <vector>

#include "app/SettingsFixture.h"
#include "app/services/TiffWriter.h"
#include "base/Errors.h"
#include "platform/Digest.h"
#include "support/TempDir.h"

namespace velmaro::app {
namespace {

using velmaro::testing::TempDir;

// The standard output of a command of the TIFF tools.
std::string Output(const std::string& command) {
    std::string out;
    // Error output is merged in, so a shell message about a missing tool shows up in the text that
    // a failed check prints.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char two[3];
    // Unsigned bytes keep values from 0x80 up at two digits: 0xb4 gives "b4", where a negative
    // char would widen to ffffffb4.
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

TEST(TiffWriterTest, AOnePixelFileIsByteExact) {
    TempDir dir;
    const std::vector<uint8_t> pixel = {10, 20, 30, 0};  // transparent: the colour is written as stored
    TiffWriter::Write(dir / "bir.tif", {1, 1, 4, PixelLayout::Rgba8888, AlphaKind::Straight, pixel}, 300);
    const std::string bytes = testing::ReadFile(dir / "bir.tif");
    // The offsets follow from the layout: 8 header bytes, a 2 byte count, 12 entries of 12 bytes
    // and 4 closing bytes reach 158. Three SHORTs lead to 164, two rationals to 172 and 180, and
    // the colour bytes end the file at 183.
    EXPECT_EQ(Hex(bytes),
              "49492a00"
              "08000000"
              "0c00"
              "000104000100000001000000"  // ImageWidth LONG 1
              "010104000100000001000000"  // ImageLength LONG 1
              "02010300030000009e000000"  // BitsPerSample SHORT 3 at 158
              "030103000100000001000000"  // Compression SHORT none
              "060103000100000002000000"  // PhotometricInterpretation SHORT RGB
              "1101040001000000b4000000"  // StripOffsets LONG 180
              "150103000100000003000000"  // SamplesPerPixel SHORT 3
              "160104000100000001000000"  // RowsPerStrip LONG 1
              "170104000100000003000000"  // StripByteCounts LONG 3
              "1a01050001000000a4000000"  // XResolution RATIONAL at 164
              "1b01050001000000ac000000"  // YResolution RATIONAL at 172
              "280103000100000002000000"  // ResolutionUnit SHORT inch
              "00000000"                  // no next directory
              "080008000800"              // 8, 8, 8
              "2c01000001000000"
              "2c01000001000000"  // 300/1 twice
              "0a141e");
    EXPECT_EQ(platform::Digest::Sha256Hex(bytes), "e7d72445deff5a3f4fb2b38f29143ee3b7a3cb855f3c55ef2ff366fd16124cf2");
}

TEST(TiffWriterTest, TheToolsReadTagsInOrderAndPixelsAsWritten) {
    TempDir dir;
    // 3 x 2 pixels in the drawing library's B, G, R, A order, rows padded to 16 bytes.
    const std::vector<uint8_t> bgra = {3,  2,  1,  255, 6,  5,  4,  0,   9,  8,  7,  128, 0, 0, 0, 0,
                                       12, 11, 10, 255, 15, 14, 13, 255, 18, 17, 16, 255, 0, 0, 0, 0};
    const auto path = dir / "sayfa.tif";
    // The stride of 16 exceeds the 12 bytes of three pixels, so the second row starts at byte 16.
    // The pixel stored as 6, 5, 4 with alpha 0 must come out as 4, 5, 6: reordered, but not
    // divided by its alpha.
    TiffWriter::Write(path, {3, 2, 16, PixelLayout::Bgra8888, AlphaKind::Premultiplied, bgra}, 300);

    const std::string dump = Output("tiffdump " + path.string());
    std::vector<int> tags;
    // The leading newline ties the match to a line start, so the tag number is taken and not the
    // type number after it.
    const std::regex tag(R"(\n\S+ \((\d+)\) )");
    for (auto it = std::sregex_iterator(dump.begin(), dump.end(), tag); it != std::sregex_iterator(); ++it) {
        tags.push_back(std::stoi((*it)[1]));
    }
    EXPECT_EQ(tags, (std::vector<int>{256, 257, 258, 259, 262, 273, 277, 278, 279, 282, 283, 296})) << dump;

    const std::string info = Output("tiffinfo -d " + path.string());
    EXPECT_NE(info.find("Image Width: 3 Image Length: 2"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
    EXPECT_NE(info.find("Photometric Interpretation: RGB color"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos) << info;
    EXPECT_NE(info.find("Strip 0:\n 01 02 03 04 05 06 07 08 09\n 0a 0b 0c 0d 0e 0f 10 11 12\n"), std::string::npos)
        << info;
}

TEST(TiffWriterTest, AnA4SheetAt300DpiHasItsFullSize) {
    TempDir dir;
    const imaging::Bitmap sheet{2480, 3508, std::vector<uint8_t>(2480u * 3508u * 4u, 255)};
    TiffWriter::Write(dir / "a4.tif", RasterView::Of(sheet), 300);
    // 2480 x 3508 pixels of 3 bytes are 26,099,520, plus the 180 bytes that precede the strip.
    EXPECT_EQ(std::filesystem::file_size(dir / "a4.tif"), 26099700u);
    EXPECT_NE(Output("tiffinfo " + (dir / "a4.tif").string()).find("Resolution: 300, 300 pixels/inch"),
              std::string::npos);
}

TEST(TiffWriterTest, FailuresLeaveNoFileBehind) {
    TempDir dir;
    const std::vector<uint8_t> pixel = {1, 2, 3, 4};
    // A regular file stands where the path needs a folder, so nothing can be created below it.
    testing::WriteFile(dir / "engel", "dosya");
    EXPECT_THROW(
        TiffWriter::Write(dir / "engel/x.tif", {1, 1, 4, PixelLayout::Rgba8888, AlphaKind::Straight, pixel}, 300),
        IoError);
    EXPECT_THROW(TiffWriter::Write(dir / "x.tif", {1, 1, 2, PixelLayout::Rgb565, AlphaKind::Opaque, pixel}, 300),
                 NotSupportedError);
    // Two pixels need 8 bytes and the buffer holds 4.
    EXPECT_THROW(TiffWriter::Write(dir / "x.tif", {2, 1, 8, PixelLayout::Rgba8888, AlphaKind::Straight, pixel}, 300),
                 InvalidDataError);
    EXPECT_THROW(TiffWriter::Write(dir / "x.tif", {1, 1, 4, PixelLayout::Rgba8888, AlphaKind::Straight, pixel}, 0),
                 ArgumentError);
    // Listing the whole folder also catches a leftover under a temporary name.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"engel"});
}

}  // namespace
}  // namespace velmaro::app
