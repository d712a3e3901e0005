#include <gtest/gtest.h>

#include <chrono>

#include "TestImages.h"
#include "core/import/ExifReader.h"
#include "support/TempDir.h"

namespace velmaro::imports {
namespace {

using namespace std::chrono;
using testing::Bytes;

CaptureTimePoint At(int y, unsigned mo, unsigned d, int h, int mi, int s, nanoseconds fraction = {}) {
    return CaptureTimePoint{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s} + fraction;
}

Bytes JpegWithExif(const testing::ExifFields& fields, const std::vector<testing::JpegSegment>& before = {}) {
    std::vector<testing::JpegSegment> segments = before;
    segments.push_back({JPEG_APP0 + 1, testing::ExifSegmentPayload(testing::ExifBlock(fields))});
    return testing::EncodeJpeg(testing::Quadrants(16, 16), segments);
}

testing::ExifFields Fields(bool bigEndian, std::optional<std::string> date, std::optional<std::string> subSeconds) {
    testing::ExifFields fields;
    fields.BigEndian = bigEndian;
    fields.Orientation = 1;
    fields.DateTimeOriginal = std::move(date);
    fields.SubSecTimeOriginal = std::move(subSeconds);
    return fields;
}

TEST(ExifReaderTest, CaptureTimeWithSubSeconds) {
    struct Case {
        bool bigEndian;
        std::optional<std::string> date, subSeconds;
        std::optional<CaptureTimePoint> expected;
    };
    const std::string date = "2024:03:01 14:05:09";
    const Case cases[] = {
        {false, date, "25", At(2024, 3, 1, 14, 5, 9, milliseconds{250})},
        {true, date, "25", At(2024, 3, 1, 14, 5, 9, milliseconds{250})},
        {false, date, std::nullopt, At(2024, 3, 1, 14, 5, 9)},
        {false, date, "5", At(2024, 3, 1, 14, 5, 9, milliseconds{500})},
        {true, date, "050", At(2024, 3, 1, 14, 5, 9, milliseconds{50})},
        {false, date, "-5", At(2024, 3, 1, 14, 5, 8, milliseconds{950})},         // the sign counts too
        {false, date, " 7", At(2024, 3, 1, 14, 5, 9, milliseconds{70})},          // the space counts as a digit place
        {false, date, "123456", At(2024, 3, 1, 14, 5, 9, microseconds{123456})},  // stored beyond 4 bytes
        {false, date, "x1", At(2024, 3, 1, 14, 5, 9)},                            // unparsable: ignored
        {false, date, "+-5", At(2024, 3, 1, 14, 5, 9)},                           // two signs: ignored
        {true, date, "+5", At(2024, 3, 1, 14, 5, 9, milliseconds{50})},
        {false, "2024:03:01 14:05:09   ", "", At(2024, 3, 1, 14, 5, 9)},  // trailing blanks trimmed
        {false, "2024:02:30 10:00:00", "", std::nullopt},                 // no such day
        {false, "2024-03-01 14:05:09", "", std::nullopt},
        {false, "2024:03:01 24:00:00", "", std::nullopt},
        {false, "0000:00:00 00:00:00", "", std::nullopt},
        {false, std::nullopt, "25", std::nullopt},
        // Beyond what a nanosecond clock holds (1677..2262): left out, never overflowed.
        {false, "2262:04:11 23:00:00", "", At(2262, 4, 11, 23, 0, 0)},
        {false, "2263:01:01 00:00:00", "", std::nullopt},
        {false, "9999:12:31 23:59:59", "99", std::nullopt},
        {false, "0001:01:01 00:00:00", "", std::nullopt},
        {false, "1677:09:22 00:00:00", "", At(1677, 9, 22, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        const Bytes jpeg = JpegWithExif(Fields(c.bigEndian, c.date, c.subSeconds));
        EXPECT_EQ(ExifReader::CaptureTime(jpeg), c.expected)
            << c.date.value_or("(none)") << " / " << c.subSeconds.value_or("(none)");
    }
}

TEST(ExifReaderTest, ReadsOnlyTheHeadOfJpegFiles) {
    testing::TempDir dir;
    const auto fields = Fields(false, "2023:12:31 23:59:59", std::nullopt);
    testing::WriteFile(dir / "a.JPG", JpegWithExif(fields));
    EXPECT_EQ(ExifReader::CaptureTime(dir / "a.JPG"), At(2023, 12, 31, 23, 59, 59));
    // The same bytes under another extension are not read.
    testing::WriteFile(dir / "a.png", JpegWithExif(fields));
    EXPECT_EQ(ExifReader::CaptureTime(dir / "a.png"), std::nullopt);
    EXPECT_EQ(ExifReader::CaptureTime(dir / "missing.jpg"), std::nullopt);
    EXPECT_EQ(ExifReader::CaptureTime(dir / "IMG_1.CR2"), std::nullopt);
    // Over 300 KiB of other segments push the EXIF segment beyond the 256 KiB read.
    std::vector<testing::JpegSegment> padding(5, {JPEG_APP0 + 2, Bytes(62000, 0x20)});
    testing::WriteFile(dir / "late.jpg", JpegWithExif(fields, padding));
    EXPECT_EQ(ExifReader::CaptureTime(dir / "late.jpg"), std::nullopt);
    std::vector<testing::JpegSegment> small(3, {JPEG_APP0 + 2, Bytes(62000, 0x20)});
    testing::WriteFile(dir / "early.jpg", JpegWithExif(fields, small));
    EXPECT_EQ(ExifReader::CaptureTime(dir / "early.jpg"), At(2023, 12, 31, 23, 59, 59));
}

TEST(ExifReaderTest, SegmentWalkRules) {
    const Bytes tiff = testing::ExifBlock(Fields(false, "2024:03:01 14:05:09", std::nullopt));
    const Bytes good = JpegWithExif(Fields(false, "2024:03:01 14:05:09", std::nullopt));
    // Only the first EXIF segment counts.
    const Bytes twice = JpegWithExif(Fields(false, "2024:03:01 14:05:09", std::nullopt),
                                     {{JPEG_APP0 + 1, testing::ExifSegmentPayload(testing::ExifBlock(
                                                          Fields(false, "2020:01:01 00:00:00", std::nullopt)))}});
    EXPECT_EQ(ExifReader::CaptureTime(twice), At(2020, 1, 1, 0, 0, 0));
    // An APP1 that is not EXIF is passed over.
    const Bytes xmpFirst = JpegWithExif(Fields(false, "2024:03:01 14:05:09", std::nullopt),
                                        {{JPEG_APP0 + 1, Bytes{'h', 't', 't', 'p', ':', '/', '/', 'x'}}});
    EXPECT_EQ(ExifReader::CaptureTime(xmpFirst), At(2024, 3, 1, 14, 5, 9));
    // A cut inside the segment, a missing start marker and a too short buffer give nothing.
    EXPECT_EQ(ExifReader::CaptureTime(std::span(good).first(40)), std::nullopt);
    Bytes noStart = good;
    noStart[1] = 0xD9;
    EXPECT_EQ(ExifReader::CaptureTime(noStart), std::nullopt);
    EXPECT_EQ(ExifReader::CaptureTime(Bytes{0xFF, 0xD8, 0xFF}), std::nullopt);
    EXPECT_EQ(ExifReader::JpegExifBlock(good)->size(), tiff.size());
}

TEST(ExifReaderTest, HostileOffsetsStayInsideTheBlock) {
    // Exif IFD pointer far past the end, and a date offset that would wrap in 32 bits.
    for (uint32_t offset : {0xFFFFFFF0u, 0x7FFFFFFFu, 60u}) {
        Bytes tiff = testing::ExifBlock(Fields(false, "2024:03:01 14:05:09", std::nullopt));
        // IFD0 entry 2 (Exif pointer) holds its value at 8 + 2 + 12 + 8.
        for (int i = 0; i < 4; ++i) {
            tiff[30 + i] = static_cast<uint8_t>(offset >> (8 * i));
        }
        const Bytes jpeg =
            testing::EncodeJpeg(testing::Quadrants(8, 8), {{JPEG_APP0 + 1, testing::ExifSegmentPayload(tiff)}});
        EXPECT_EQ(ExifReader::CaptureTime(jpeg), std::nullopt) << offset;
    }
    Bytes tiff = testing::ExifBlock(Fields(false, "2024:03:01 14:05:09", std::nullopt));
    // The date's own value offset: the Exif IFD sits at 38, its first entry's value at 38 + 2 + 8.
    for (int i = 0; i < 4; ++i) {
        tiff[48 + i] = static_cast<uint8_t>(0xFFFFFFF8u >> (8 * i));
    }
    const Bytes jpeg =
        testing::EncodeJpeg(testing::Quadrants(8, 8), {{JPEG_APP0 + 1, testing::ExifSegmentPayload(tiff)}});
    EXPECT_EQ(ExifReader::CaptureTime(jpeg), std::nullopt);
}

}  // namespace
}  // namespace velmaro::imports
