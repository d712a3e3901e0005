/*
 * Checks how Importer::Load handles raw camera files, from the size and facts of good ones to the
 * errors of damaged ones. Most inputs are small DNGs that MakeDng builds from a DngOptions and the
 * tests write to a temporary directory. One real CR2 is used as well where it is installed.
 * Damaged files must end in an InvalidDataError with an exact message, never in a picture.
 */
#include "core/import/Importer.h"

#include "base/Errors.h"
#include "core/import/RawTestSupport.h"
#include "fixtures/DngWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace velmaro::testing {
namespace {

using imports::Importer;
using imports::ImportOptions;
using imports::ImportResult;
using imports::RawRenderInfo;
using imports::SourceFormat;

class ImporterRawTest : public ::testing::Test {
protected:
    // Writes a 64x48 DNG that differs from the default only in its orientation. The test framework
    // builds a new fixture for each test, so each has its own directory.
    std::filesystem::path Write(const std::string& name, int orientation = 1) {
        DngOptions options;
        options.Orientation = orientation;
        WriteBytes(dir_ / name, MakeDng(options));
        return dir_ / name;
    }
    TempDir dir_;
};

TEST_F(ImporterRawTest, LoadsDngsUprightWithTheirFacts) {
    // With these options the image keeps its full size and has no RawRender. Without options it is
    // halved and rendered.
    ImportOptions full{false, true, false};
    // Orientations 6 and 8 are quarter turns, so the stored 64x48 becomes 48x64 upright, and 24x32
    // after halving. The original size is given upright too, but not halved. The capital letters
    // in cfa6.DNG show that the case of the extension does not matter.
    struct Case {
        const char* name;
        int orientation;
        std::optional<ImportOptions> options;
        int width, height, originalWidth, originalHeight, exifOrientation;
        bool halfSize;
        std::optional<RawRenderInfo> render;
    } cases[] = {
        {"cfa.dng", 1, std::nullopt, 32, 24, 64, 48, 1, true, RawRenderInfo{0.25, "dng-profile", true}},
        {"cfa6.DNG", 6, std::nullopt, 24, 32, 48, 64, 6, true, RawRenderInfo{0.25, "dng-profile", true}},
        {"cfa8.dng", 8, std::nullopt, 24, 32, 48, 64, 8, true, RawRenderInfo{0.25, "dng-profile", true}},
        {"full.dng", 1, full, 64, 48, 64, 48, 1, false, std::nullopt},
    };
    for (const Case& c : cases) {
        std::filesystem::path path = Write(c.name, c.orientation);
        ImportResult result = Importer::Load(path, c.options);
        EXPECT_EQ(result.Format, SourceFormat::Raw);
        EXPECT_EQ(result.Image.Width(), c.width) << c.name;
        EXPECT_EQ(result.Image.Height(), c.height) << c.name;
        EXPECT_EQ(result.Image.BitsPerChannel(), 16);
        EXPECT_EQ(result.OriginalWidth, c.originalWidth) << c.name;
        EXPECT_EQ(result.OriginalHeight, c.originalHeight) << c.name;
        EXPECT_EQ(result.ExifOrientation, c.exifOrientation) << c.name;
        EXPECT_EQ(result.HalfSize, c.halfSize) << c.name;
        EXPECT_EQ(result.RawRender, c.render) << c.name;
        ASSERT_TRUE(result.Raw.has_value());
        EXPECT_EQ(result.Raw->Make, "Velmaro");
        EXPECT_EQ(result.Path, std::filesystem::absolute(path).string());
        // The digest taken during the import must equal the one computed separately from the file.
        EXPECT_EQ(result.Sha256, Importer::Sha256(path));
        EXPECT_EQ(result.FileSize, static_cast<int64_t>(std::filesystem::file_size(path)));
    }
}

TEST_F(ImporterRawTest, TextFormCarriesTheRawRecords) {
    // The zone is set away from UTC, so a capture time shifted by the local zone would not match
    // the +00:00 text below.
    ScopedTimeZone tz("Europe/Istanbul");
    std::string text = ToText(Importer::Load(Write("cfa.dng")));
    // The search text stops at the opening bracket, so the white balance numbers are not checked.
    EXPECT_NE(text.find("Raw = RawInfo { Make = Velmaro, Model = Test Camera, RawWidth = 64, RawHeight = 48, "
                        "Width = 64, Height = 48, Flip = 0, Iso = 200, Shutter = 0.008, Aperture = 5.6, "
                        "FocalLength = 50, Taken = 2024-03-01T14:05:09+00:00, CameraWb = ["),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find("RawRender = RawRenderInfo { ExposureEv = 0.25, ToneCurve = dng-profile, GainTableMap = True }"),
        std::string::npos)
        << text;
}

TEST_F(ImporterRawTest, RealCanonCr2) {
    if (!std::filesystem::exists(Cr2)) {
        GTEST_SKIP() << "rawtran-doc is not installed";
    }
    ImportResult result = Importer::Load(Cr2);
    // Half of the original size: 3522 / 2 = 1761 and 2348 / 2 = 1174.
    EXPECT_EQ(result.Image.Width(), 1761);
    EXPECT_EQ(result.Image.Height(), 1174);
    EXPECT_EQ(result.OriginalWidth, 3522);
    EXPECT_EQ(result.OriginalHeight, 2348);
    EXPECT_TRUE(result.HalfSize);
    EXPECT_EQ(result.ExifOrientation, 1);
    // Unlike the generated DNGs, this file gets the velmaro-base curve, no exposure change and no
    // gain table map.
    EXPECT_EQ(result.RawRender, (RawRenderInfo{0, "velmaro-base", false}));
}

TEST_F(ImporterRawTest, BrokenRawFilesFailWithTheDecodersMessage) {
    // Only the extension makes this a raw file. The decoder looks at the content and refuses it,
    // and its reason appears in parentheses in the message.
    WriteBytes(dir_ / "bozuk.nef", std::vector<uint8_t>(3000, 0x11));
    struct Case {
        // The messages name the file without its directory. A missing file gets the general text,
        // without a reason from the raw decoder.
        std::filesystem::path path;
        std::string message;
    } cases[] = {
        {dir_ / "yok.cr2", "çözülemedi: yok.cr2"},
        {dir_ / "bozuk.nef", "RAW açılamadı (Unsupported file format or not RAW file): bozuk.nef"},
    };
    for (const Case& c : cases) {
        try {
            Importer::Load(c.path);
            ADD_FAILURE() << c.path;
        } catch (const InvalidDataError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

// Files that declare image data they do not hold: a DNG whose raw strip lies past
// the end of the file (uncompressed, where LibRaw reports the short read, and
// lossless-JPEG, where it silently gives black), one whose last strip or tile
// would end there, one whose strip starts near the end and is declared short
// enough to fit (only reading it shows the damage), and a cut camera file.
TEST_F(ImporterRawTest, ImageDataTheFileCannotHoldIsRefused) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (uint16_t compression : {1, 7}) {
        DngOptions options;
        options.RawStripOffset = 1 << 20;
        options.RawCompression = compression;
        files.emplace_back("nodata" + std::to_string(compression) + ".dng", MakeDng(options));
    }
    for (bool lossy : {false, true}) {
        DngOptions options;
        options.Lossy = lossy;
        options.RawPieces = 4;
        // Only the last of the four pieces claims more bytes than the file has, so a check of the
        // first piece alone would accept the file.
        options.LastPieceBytes = 29'000'000;
        files.emplace_back(lossy ? "tiles.dng" : "strips.dng", MakeDng(options));
    }
    DngOptions runsOut;
    // An unchanged DNG is built first just to learn its size. The strip starts 1000 bytes before
    // that end and claims 100, so its bounds look right, but 100 bytes cannot hold the 64 * 48 =
    // 3072 samples.
    runsOut.RawStripOffset = static_cast<uint32_t>(MakeDng(DngOptions{}).size()) - 1000;
    runsOut.RawStripBytes = 100;
    files.emplace_back("runsout.dng", MakeDng(runsOut));
    if (std::filesystem::exists(Cr2)) {
        std::vector<uint8_t> cr2 = ReadBytes(Cr2);
        // The cut leaves the start of the file in place, so it is still recognized as a CR2 and
        // the loss shows only in the image data.
        cr2.resize(3'000'000);
        files.emplace_back("cut.cr2", cr2);
    }
    for (const auto& [name, bytes] : files) {
        WriteBytes(dir_ / name, bytes);
        try {
            Importer::Load(dir_ / name);
            ADD_FAILURE() << name << " imported";
        } catch (const InvalidDataError& error) {
            // All the files must fail with this one message, including the lossless-JPEG one for
            // which LibRaw itself reports nothing.
            EXPECT_EQ(error.what(), "RAW çözülemedi (Corrupted data or unexpected EOF): " + name);
        }
    }
}

}  // namespace
}  // namespace velmaro::testing
