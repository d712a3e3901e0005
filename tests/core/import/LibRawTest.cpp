/*
 * Runs the LibRaw bridge on real files and compares what comes back with fixed numbers: metadata,
 * decoded pixels, embedded JPEGs and error texts. Inputs are small DNGs generated into a temporary
 * folder, a CRW assembled byte by byte, and a Canon CR2 whose tests are skipped when the sample is
 * absent. The fixture first asserts that the bridge can be loaded; the binning test needs no
 * bridge and works on an array in memory. Tests that read capture times switch the process time
 * zone around the call, because the result must not depend on it.
 */
#include "core/import/LibRaw.h"

#include "base/Errors.h"
#include "core/import/RawTestSupport.h"
#include "fixtures/DngWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace velmaro::testing {
namespace {

using imports::LibRaw;
using imports::RawDecodeOptions;
using namespace std::chrono;

class LibRawTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a machine without the bridge
    // stops here.
    void SetUp() override { ASSERT_TRUE(RealBridge().IsAvailable()); }
    std::filesystem::path Write(const std::string& name, const DngOptions& options = {}) {
        std::filesystem::path path = dir_ / name;
        WriteBytes(path, MakeDng(options));
        return path;
    }
    static DngOptions Turned(int orientation) {
        DngOptions options;
        options.Orientation = orientation;
        return options;
    }
    TempDir dir_;
};

// The text is pinned exactly, so moving to another LibRaw release means changing this line, and
// the pixel and size expectations below deserve a new look then.
TEST_F(LibRawTest, ReportsLibRawsVersion) {
    EXPECT_EQ(RealBridge().Version(), "0.20.2-Release");
}

TEST_F(LibRawTest, CaptureTimeIsTheCameraWallClockWhateverTheMachinesZone) {
    std::filesystem::path path = Write("cfa.dng");
    const sys_seconds wallClock = sys_days{2024y / March / 1} + 14h + 5min + 9s;
    // The zones lie on, east and west of UTC, and Kolkata adds a half-hour offset. A reading that
    // went through local time would be off by three hours in Istanbul, for example.
    for (const char* zone : {"UTC", "Europe/Istanbul", "America/New_York", "Asia/Kolkata"}) {
        ScopedTimeZone tz(zone);
        imports::RawInfo info = RealBridge().ReadInfo(path);
        ASSERT_TRUE(info.Taken.has_value()) << zone;
        EXPECT_EQ(*info.Taken, wallClock) << zone;
    }
}

// A Canon CRW (CIFF) file of 122 bytes that LibRaw opens: maker and model, the
// sensor size and the camera's capture time as a count of seconds.
std::vector<uint8_t> CiffFile(uint32_t seconds) {
    // The two buffers grow side by side: data holds the record contents, table the directory
    // entries that point into them.
    std::vector<uint8_t> data, table;
    // Appends the low bytes of value, lowest first: le(file, 26, 4) adds 1A 00 00 00.
    auto le = [](std::vector<uint8_t>& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    // Adds a ten-byte directory entry (type, size, offset) and then the contents. The offset is
    // the data size before the insert, so the insert must come last; the three records land at 0,
    // 32 and 48.
    auto record = [&](uint16_t type, std::vector<uint8_t> bytes) {
        le(table, type, 2), le(table, static_cast<uint32_t>(bytes.size()), 4),
            le(table, static_cast<uint32_t>(data.size()), 4);
        data.insert(data.end(), bytes.begin(), bytes.end());
    };
    std::vector<uint8_t> makeModel(32, 0);
    // The explicit length of 19 keeps the NUL between maker and model; without it the string would
    // end after the first "Canon". The zeros left in the 32 bytes terminate the model.
    const std::string names("Canon\0Canon EOS D30", 19);
    std::copy(names.begin(), names.end(), makeModel.begin());
    record(0x080a, makeModel);
    std::vector<uint8_t> sensor;
    le(sensor, 0, 2), le(sensor, 2176, 2), le(sensor, 1448, 2), sensor.resize(16, 0);
    record(0x1031, sensor);
    std::vector<uint8_t> taken;
    le(taken, seconds, 4), taken.resize(12, 0);
    record(0x180e, taken);

    std::vector<uint8_t> file = {'I', 'I'};
    // The header length, which is where the data starts: 2 bytes of order mark, these 4, 8 of
    // signature and the 12 written below make 26.
    le(file, 26, 4);
    const std::string signature = "HEAPCCDR";
    file.insert(file.end(), signature.begin(), signature.end());
    le(file, 0x10002, 4), le(file, 0, 4), le(file, 0, 4);
    // Counted from the start of the data, not of the file: 32 + 16 + 12 = 60. It has to be taken
    // from data alone, since the table follows directly after it.
    const auto tableOffset = static_cast<uint32_t>(data.size());
    file.insert(file.end(), data.begin(), data.end());
    // The entry count must equal the number of record calls above.
    le(file, 3, 2);
    file.insert(file.end(), table.begin(), table.end());
    // A CIFF reader starts from the end: the last four bytes lead it to the directory, and the
    // directory to the records. Nothing may be appended after them.
    le(file, tableOffset, 4);
    return file;
}

// A CRW file's time stamp is the camera's own count of seconds, which LibRaw
// passes on untouched: no zone correction, whatever the machine's zone.
TEST_F(LibRawTest, CrwCaptureTimeDoesNotMoveWithTheMachinesZone) {
    const std::filesystem::path path = dir_ / "IMG_0001.CRW";
    WriteBytes(path, CiffFile(1248197966));
    const sys_seconds wallClock = sys_days{2009y / July / 21} + 17h + 39min + 26s;
    for (const char* zone : {"UTC", "Europe/Istanbul", "America/New_York"}) {
        ScopedTimeZone tz(zone);
        const imports::RawInfo info = RealBridge().ReadInfo(path);
        // The file stores "Canon EOS D30"; the maker's name is taken off the front of the model.
        EXPECT_EQ(info.Model, "EOS D30");
        EXPECT_EQ(info.Taken, wallClock) << zone;
    }
}

TEST_F(LibRawTest, ReadInfoOfGeneratedDng) {
    // Orientation 6 is a quarter turn, yet width and height stay 64x48 below: the info describes
    // the picture as stored and reports the turn separately in Flip.
    imports::RawInfo info = RealBridge().ReadInfo(Write("cfa6.dng", Turned(6)));
    EXPECT_EQ(info.Make, "Velmaro");
    EXPECT_EQ(info.Model, "Test Camera");
    EXPECT_EQ(info.Width, 64);
    EXPECT_EQ(info.Height, 48);
    EXPECT_EQ(info.RawWidth, 64);
    EXPECT_EQ(info.RawHeight, 48);
    EXPECT_EQ(info.Flip, 6);
    EXPECT_FLOAT_EQ(info.Iso, 200);
    EXPECT_FLOAT_EQ(info.Aperture, 5.6f);
}

TEST_F(LibRawTest, ReadInfoOfRealCanonCr2) {
    if (!std::filesystem::exists(Cr2)) {
        GTEST_SKIP() << "rawtran-doc is not installed";
    }
    // A zone away from UTC is set on purpose, so that a shift by the machine's offset would show
    // in the expected 13:03:20.
    ScopedTimeZone tz("Europe/Istanbul");
    imports::RawInfo info = RealBridge().ReadInfo(Cr2);
    // The initialiser is positional, so its values must follow the order of RawInfo's fields; a
    // field added in the middle shifts those after it.
    imports::RawInfo expected{"Canon",
                              "EOS 30D",
                              3596,
                              2360,
                              3522,
                              2348,
                              0,
                              640,
                              0.0025f,
                              22,
                              22,
                              sys_days{2009y / July / 21} + 13h + 3min + 20s,
                              {2226, 1024, 1485, 1024}};
    EXPECT_EQ(info, expected);
}

TEST_F(LibRawTest, FilesThatDoNotOpenFailWithTheBridgesText) {
    std::filesystem::path garbage = dir_ / "kart.cr2";
    WriteBytes(garbage, std::vector<uint8_t>(4000, 0x33));
    // Each message carries LibRaw's reason in brackets and the file name without its folder, so
    // the expected text does not depend on the temporary path.
    struct Case {
        std::filesystem::path path;
        std::string message;
    } cases[] = {
        {dir_ / "yok.dng", "RAW açılamadı (Input/output error): yok.dng"},
        {garbage, "RAW açılamadı (Unsupported file format or not RAW file): kart.cr2"},
        // A name that is not UTF-8 has no UTF-16 form to hand to the bridge.
        {dir_ / "bozuk\xFF.dng", "RAW açılamadı (Input/output error): bozuk\xFF.dng"},
    };
    for (const Case& c : cases) {
        // The unary plus turns each lambda into a plain function pointer. Without it the three
        // would have different types and could not share one braced list.
        for (auto call : {+[](const std::filesystem::path& p) { RealBridge().ReadInfo(p); },
                          +[](const std::filesystem::path& p) { RealBridge().Decode(p); },
                          +[](const std::filesystem::path& p) { RealBridge().LargestJpeg(p); }}) {
            // Returning normally counts as a failure, and an exception of another type leaves the
            // try block and fails the test as well.
            try {
                call(c.path);
                ADD_FAILURE() << "no error for " << c.path;
            } catch (const InvalidDataError& error) {
                EXPECT_EQ(error.what(), c.message);
            }
        }
    }
}

TEST_F(LibRawTest, HalfSizeDecodesAndTheBinningFallback) {
    DngOptions linear;
    linear.Linear = true;
    // Width and height are those of the decoded picture, which comes out upright: the 64x48 file
    // with orientation 6 gives 24x32 at half size, not 32x24.
    struct Case {
        const char* name;
        DngOptions options;
        bool halfSize;
        int width, height;
    } cases[] = {
        {"cfa.dng", DngOptions{}, true, 32, 24},
        {"cfa.dng", DngOptions{}, false, 64, 48},
        {"cfa6.dng", Turned(6), true, 24, 32},
        {"lin.dng", linear, true, 32, 24},  // LibRaw gives 64x48 here; the program bins it
        {"lin.dng", linear, false, 64, 48},
    };
    for (const Case& c : cases) {
        RawDecodeOptions options;
        options.HalfSize = c.halfSize;
        imports::RawDecodeResult result = RealBridge().Decode(Write(c.name, c.options), options);
        EXPECT_EQ(result.Image.Width, c.width) << c.name << " half " << c.halfSize;
        EXPECT_EQ(result.Image.Height, c.height) << c.name << " half " << c.halfSize;
        EXPECT_EQ(result.Image.Samples.size(), static_cast<size_t>(c.width) * c.height * 3);
        // The info keeps the full stored width, whatever the decode size or turn.
        EXPECT_EQ(result.Info.Width, 64);
    }
}

TEST_F(LibRawTest, BinnedDecodeIsTheBlockMeanOfTheFullDecode) {
    DngOptions linear;
    linear.Linear = true;
    std::filesystem::path path = Write("lin.dng", linear);
    RawDecodeOptions full;
    full.HalfSize = false;
    imports::RawPixels fullImage = RealBridge().Decode(path, full).Image;
    // Called without options, Decode gives the half-size picture, so it must match one binning of
    // the full decode sample for sample.
    imports::RawPixels binned = RealBridge().Decode(path).Image;
    EXPECT_EQ(binned, LibRaw::Bin2x2(fullImage.Samples.data(), fullImage.Width, fullImage.Height));
}

TEST(LibRawBinTest, MeansOfBlocksRoundHalfUpAndDropTheOddEdge) {
    // 5x3 RGB: block (0,0) holds 1,2,3,4 in red and 1,1,1,2 in green.
    std::vector<uint16_t> samples(5 * 3 * 3, 9);
    // Returns a reference so that the lines below can write through it; rows are 5 pixels of 3
    // samples apart.
    auto at = [&](int x, int y, int c) -> uint16_t& { return samples[(y * 5 + x) * 3 + c]; };
    at(0, 0, 0) = 1, at(1, 0, 0) = 2, at(0, 1, 0) = 3, at(1, 1, 0) = 4;
    at(0, 0, 1) = 1, at(1, 0, 1) = 1, at(0, 1, 1) = 1, at(1, 1, 1) = 2;
    // Four full samples add up to 262140, which does not fit in 16 bits, so the sum has to be kept
    // in a wider type.
    at(0, 0, 2) = 65535, at(1, 0, 2) = 65535, at(0, 1, 2) = 65535, at(1, 1, 2) = 65535;
    imports::RawPixels out = LibRaw::Bin2x2(samples.data(), 5, 3);
    EXPECT_EQ(out.Width, 2);
    EXPECT_EQ(out.Height, 1);
    // Red is 10 / 4 = 2.5 and rounds to 3, green 5 / 4 = 1.25 to 1. The second block covers
    // columns 2 and 3, still filled with 9; column 4 and row 2 have no partner and drop out.
    EXPECT_EQ(out.Samples, (std::vector<uint16_t>{3, 1, 65535, 9, 9, 9}));
}

// The Orientation value of the first Exif block's IFD0, or 0 when there is none.
int ExifOrientation(const std::vector<uint8_t>& jpeg) {
    // Adding to i instead of subtracting from the size keeps the unsigned arithmetic from wrapping
    // when the input is shorter than 12 bytes.
    for (size_t i = 0; i + 12 < jpeg.size(); ++i) {
        if (std::equal(jpeg.begin() + i, jpeg.begin() + i + 6, "Exif\0\0")) {
            size_t tiff = i + 6;
            bool big = jpeg[tiff] == 'M';
            auto u16 = [&](size_t at) { return big ? jpeg[at] << 8 | jpeg[at + 1] : jpeg[at + 1] << 8 | jpeg[at]; };
            // The directory offset is a 32-bit field at byte 4, of which only the low 16 bits are
            // read: bytes 6 and 7 in big-endian files, 4 and 5 otherwise. That covers offsets up
            // to 65535.
            size_t ifd = tiff + static_cast<size_t>(u16(tiff + (big ? 6 : 4)));
            // Entries of 12 bytes follow the two-byte count. A SHORT value sits at the start of
            // the four-byte value field in both byte orders, hence the read at + 8.
            for (int k = 0; k < u16(ifd); ++k) {
                if (u16(ifd + 2 + 12 * k) == 0x0112) {
                    return u16(ifd + 2 + 12 * k + 8);
                }
            }
            return 0;
        }
    }
    return 0;
}

TEST_F(LibRawTest, LargestJpegOfGeneratedDngs) {
    imports::LargestJpegResult result = RealBridge().LargestJpeg(Write("cfa.dng"));
    ASSERT_EQ(result.Previews.size(), 1u);
    EXPECT_TRUE(result.Previews[0].IsJpeg);
    EXPECT_EQ(result.Previews[0].Width, 48);
    EXPECT_EQ(result.Previews[0].Height, 36);
    ASSERT_TRUE(result.Chosen.has_value());
    EXPECT_EQ(*result.Chosen, result.Previews[0]);
    ASSERT_TRUE(result.Bytes.has_value());
    EXPECT_EQ((*result.Bytes)[0], 0xFF);
    EXPECT_EQ((*result.Bytes)[1], 0xD8);

    // A file that opens but has no preview is not an error: the call returns with an empty list
    // and nothing chosen.
    DngOptions bare;
    bare.Previews = false;
    imports::LargestJpegResult none = RealBridge().LargestJpeg(Write("bare.dng", bare));
    EXPECT_TRUE(none.Previews.empty());
    EXPECT_FALSE(none.Chosen.has_value());
    EXPECT_FALSE(none.Bytes.has_value());
}

TEST_F(LibRawTest, PreviewOfTurnedFileCarriesNoSecondTurn) {
    // Flip already tells the caller how to turn the picture, so an orientation other than 1 inside
    // the JPEG would turn it twice. A result of 0, meaning no Exif block or no entry, fails here
    // too.
    for (int orientation : {6, 8, 3}) {
        imports::LargestJpegResult result = RealBridge().LargestJpeg(Write("turned.dng", Turned(orientation)));
        EXPECT_NE(result.Info.Flip, 0);
        ASSERT_TRUE(result.Bytes.has_value());
        EXPECT_EQ(ExifOrientation(*result.Bytes), 1) << orientation;
    }
}

TEST_F(LibRawTest, LargestJpegOfRealCanonCr2) {
    if (!std::filesystem::exists(Cr2)) {
        GTEST_SKIP() << "rawtran-doc is not installed";
    }
    imports::LargestJpegResult result = RealBridge().LargestJpeg(Cr2);
    ASSERT_TRUE(result.Chosen.has_value());
    EXPECT_EQ(result.Chosen->Width, 1728);
    EXPECT_EQ(result.Chosen->Height, 1152);
    ASSERT_TRUE(result.Bytes.has_value());
    EXPECT_GT(result.Bytes->size(), result.Chosen->Length);  // LibRaw adds its own Exif block
    // The info still describes the sensor picture, not the 1728-pixel preview.
    EXPECT_EQ(result.Info.Width, 3522);
}

}  // namespace
}  // namespace velmaro::testing
