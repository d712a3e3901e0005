/*
 * Covers the fast path that shows a RAW file through its embedded JPEG, and the capture times that
 * tie a RAW to the JPEG of the same shot. Each preview test writes or picks a file, asks for a
 * preview with a score factor of 0.5 and a size of 1600, and checks the turned picture against the
 * untouched embedded size. Files without a usable preview must give an empty result, not an
 * exception. The time tests compare readings under several time zones and at the end of the range
 * that can be held.
 */
#include "core/import/Importer.h"

#include "TestImages.h"
#include "core/import/ExifReader.h"
#include "core/import/RawImport.h"
#include "core/import/RawTestSupport.h"
#include "fixtures/DngWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace velmaro::testing {
namespace {

using imports::Importer;
using imports::PreviewResult;
using namespace std::chrono;

class RawPreviewTest : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::string& name, DngOptions options = {}) {
        WriteBytes(dir_ / name, MakeDng(options));
        return dir_ / name;
    }
    static DngOptions Turned(int orientation) {
        DngOptions options;
        options.Orientation = orientation;
        return options;
    }
    TempDir dir_;
};

TEST_F(RawPreviewTest, EmbeddedJpegComesUprightAndTurnedOnce) {
    // The 48x36 preview of a 64x48 sensor: large enough to score at factor 0.5.
    struct Case {
        int orientation;
        int width, height, exifOrientation;
    } cases[] = {{1, 48, 36, 1}, {3, 48, 36, 3}, {6, 36, 48, 6}, {8, 36, 48, 8}};
    for (const Case& c : cases) {
        std::filesystem::path path = Write("p.dng", Turned(c.orientation));
        std::optional<PreviewResult> preview = Importer::LoadRawPreview(path, 0.5, 1600);
        ASSERT_TRUE(preview.has_value()) << c.orientation;
        EXPECT_EQ(preview->Image.Width(), c.width) << c.orientation;
        EXPECT_EQ(preview->Image.Height(), c.height) << c.orientation;
        EXPECT_EQ(preview->ExifOrientation, c.exifOrientation);
        // The embedded size stays as stored, even where the picture itself has been turned to
        // 36x48.
        EXPECT_EQ(preview->EmbeddedWidth, 48);
        EXPECT_EQ(preview->EmbeddedHeight, 36);
        // Scoring needs half the sensor width, 64 x 0.5 = 32, and the preview has 48.
        EXPECT_TRUE(preview->ScoreCapable);
        // The scale from the preview to the full picture, taken between the stored widths so that
        // a turn does not change it.
        EXPECT_DOUBLE_EQ(preview->FullResFactor, 64.0 / 48);
        EXPECT_EQ(preview->Raw.Make, "Velmaro");
        EXPECT_EQ(preview->Path, std::filesystem::absolute(path).string());
    }
}

TEST_F(RawPreviewTest, QuarterTurnPutsTheStoredTopLeftAtTheTopRight) {
    // The stored preview is dark at its top-left (red grows to the right, green downwards).
    std::optional<PreviewResult> preview = Importer::LoadRawPreview(Write("p6.dng", Turned(6)), 0.5, 1600);
    ASSERT_TRUE(preview.has_value());
    const std::vector<uint8_t>& rgba = *preview->Image.Rgba8();
    auto at = [&](int x, int y, int c) { return static_cast<int>(rgba[(y * preview->Image.Width() + x) * 4 + c]); };
    int right = preview->Image.Width() - 1;
    // Orientation 6 turns the picture clockwise, so the stored top-left corner arrives at the top
    // right and the stored bottom-left at the top left. The limits are loose because JPEG coding
    // shifts the values a little.
    EXPECT_LT(at(right, 0, 0) + at(right, 0, 1), 60);  // stored top-left
    EXPECT_GT(at(0, 0, 1), 180);                       // stored bottom-left: green
}

TEST_F(RawPreviewTest, NoneWithoutAUsablePreview) {
    DngOptions bare;
    bare.Previews = false;
    WriteBytes(dir_ / "photo.jpg", EncodeJpeg(16, 16));
    WriteBytes(dir_ / "bozuk.cr2", std::vector<uint8_t>(2000, 7));
    // Four ways to have none: a RAW without previews, a picture that is not RAW, damaged content
    // and a missing file.
    for (const std::filesystem::path& path :
         {Write("bare.dng", bare), dir_ / "photo.jpg", dir_ / "bozuk.cr2", dir_ / "yok.nef"}) {
        EXPECT_FALSE(Importer::LoadRawPreview(path, 0.5, 1600).has_value()) << path;
    }
    // This DNG does have a preview, so the empty result comes from the bridge without a native
    // library behind it.
    EXPECT_FALSE(imports::RawImport::LoadPreview(imports::LibRaw(nullptr), Write("p.dng"), 0.5, 1600).has_value());
    // The stand-in bridge hands out bytes that are no JPEG.
    imports::LibRaw fake(imports::LibRawNative::Resolve({FakeBridgeFolder(2)}));
    EXPECT_FALSE(imports::RawImport::LoadPreview(fake, "/cards/pixels.raw", 0.5, 1600).has_value());
}

TEST_F(RawPreviewTest, RealCanonCr2PreviewIsNotScoreCapable) {
    if (!std::filesystem::exists(Cr2)) {
        GTEST_SKIP() << "rawtran-doc is not installed";
    }
    std::optional<PreviewResult> preview = Importer::LoadRawPreview(Cr2, 0.5, 1600);
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->EmbeddedWidth, 1728);
    EXPECT_EQ(preview->EmbeddedHeight, 1152);
    EXPECT_FALSE(preview->ScoreCapable);  // 1728 < 3522 x 0.5
    // 1600 of 1728 is nearest 7/8, which gives 1512 < 0.97 x 1600: the full size is decoded.
    EXPECT_EQ(preview->Image.Width(), 1728);
    // Roughly 2.04; the factor rests on the embedded width of 1728, not on the requested 1600.
    EXPECT_DOUBLE_EQ(preview->FullResFactor, 3522.0 / 1728);
}

TEST_F(RawPreviewTest, RawAndJpegOfOneMomentShareTheCaptureTime) {
    std::filesystem::path dng = Write("IMG_0001.dng");
    ExifFields fields;
    fields.DateTimeOriginal = "2024:03:01 14:05:09";
    WriteBytes(dir_ / "IMG_0001.jpg",
               EncodeJpeg(Quadrants(16, 16), {{JPEG_APP0 + 1, ExifSegmentPayload(ExifBlock(fields))}}));
    // Pairing a RAW with its JPEG by time works only if both readings agree in whatever zone the
    // machine runs.
    for (const char* zone : {"UTC", "Europe/Istanbul", "America/New_York"}) {
        ScopedTimeZone tz(zone);
        std::optional<imports::CaptureTimePoint> taken = imports::ExifReader::CaptureTime(dng);
        ASSERT_TRUE(taken.has_value()) << zone;
        EXPECT_EQ(*taken, sys_days{2024y / March / 1} + 14h + 5min + 9s) << zone;
        EXPECT_EQ(taken, imports::ExifReader::CaptureTime(dir_ / "IMG_0001.jpg")) << zone;
    }
    // A missing file gives no time and does not throw.
    EXPECT_FALSE(imports::ExifReader::CaptureTime(dir_ / "yok.cr2").has_value());
}

TEST_F(RawPreviewTest, CameraClocksBeyondWhatCaptureTimesHoldGiveNone) {
    // Capture times are carried to the nanosecond, which reaches 2262-04-11T23:47:16;
    // a damaged or mis-set camera clock beyond that must not overflow.
    struct Case {
        const char* dateTime;
        std::optional<sys_seconds> taken;
    } cases[] = {
        {"2262:04:11 23:47:16", sys_days{2262y / April / 11} + 23h + 47min + 16s},
        {"2262:04:11 23:47:17", std::nullopt},
        {"9999:12:31 23:59:59", std::nullopt},
        {"9999999:1:1 0:00:00", std::nullopt},
    };
    // Istanbul is ahead of UTC, so a conversion through local time would pull 23:47:17 back below
    // the limit and give a time where none is expected.
    for (const char* zone : {"UTC", "Europe/Istanbul"}) {
        ScopedTimeZone tz(zone);
        for (const Case& c : cases) {
            DngOptions options;
            options.DateTime = c.dateTime;
            std::filesystem::path dng = Write("clock.dng", options);
            imports::RawInfo info = RealBridge().ReadInfo(dng);
            EXPECT_EQ(info.Taken, c.taken) << c.dateTime << " " << zone;
            // The text keeps its Taken line even when there is no time to print.
            EXPECT_NE(imports::ToText(info).find("Taken = "), std::string::npos);
            std::optional<imports::CaptureTimePoint> expected;
            // The assignment widens whole seconds to the finer capture time, which is possible
            // only for a time that fits; otherwise expected stays empty.
            if (c.taken) {
                expected = *c.taken;
            }
            EXPECT_EQ(imports::ExifReader::CaptureTime(dng), expected) << c.dateTime << " " << zone;
        }
    }
}

}  // namespace
}  // namespace velmaro::testing
