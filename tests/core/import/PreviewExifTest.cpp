/*
 * Checks that resetting the Exif orientation of a JPEG in memory makes it read as upright and
 * leaves the rest alone. Test images are encoded with a handmade Exif block, read back to prove
 * that the starting value is really there, reset in place and read again. Inputs with nothing to
 * reset, broken ones included, must come back byte for byte.
 */
#include "core/import/PreviewExif.h"

#include "TestImages.h"
#include "core/import/ExifReader.h"
#include "core/import/TiffBlock.h"

#include <gtest/gtest.h>

namespace velmaro::testing {
namespace {

// Gives 0 when the JPEG has no Exif block, which no expected orientation here equals.
int OrientationOf(const Bytes& jpeg) {
    auto block = imports::ExifReader::JpegExifBlock(jpeg);
    return block ? imports::TiffBlock(*block).Orientation() : 0;
}

TEST(PreviewExifTest, OrientationBecomesUprightInBothByteOrders) {
    for (bool bigEndian : {false, true}) {
        for (int orientation : {1, 3, 6, 8}) {
            ExifFields fields;
            fields.BigEndian = bigEndian;
            fields.Orientation = orientation;
            fields.DateTimeOriginal = "2024:03:01 14:05:09";
            // Exif data lives in the APP1 segment, the marker after APP0.
            Bytes jpeg = EncodeJpeg(Quadrants(8, 8), {{JPEG_APP0 + 1, ExifSegmentPayload(ExifBlock(fields))}});
            ASSERT_EQ(OrientationOf(jpeg), orientation);
            Bytes reset = jpeg;
            imports::ResetExifOrientation(reset);
            EXPECT_EQ(OrientationOf(reset), 1) << bigEndian << " " << orientation;
            // An equal size and capture time show that the value is overwritten where it stands,
            // without moving the offsets of other entries.
            EXPECT_EQ(reset.size(), jpeg.size());
            EXPECT_EQ(imports::ExifReader::CaptureTime(reset), imports::ExifReader::CaptureTime(jpeg));
        }
    }
}

// An Exif block whose first directory holds an Orientation entry per value.
Bytes RepeatedOrientationBlock(bool bigEndian, std::initializer_list<uint32_t> values) {
    ExifBlockWriter w(bigEndian);
    w.bytes_ = {static_cast<uint8_t>(bigEndian ? 'M' : 'I'), static_cast<uint8_t>(bigEndian ? 'M' : 'I')};
    w.U16(42);
    // The first directory follows the header directly: 2 bytes of order mark, 2 for the 42 and 4
    // for this offset make 8.
    w.U32(8);
    w.U16(static_cast<uint32_t>(values.size()));
    for (uint32_t value : values) {
        // One 12-byte entry: tag 274 is Orientation, type 3 a SHORT, count 1. The value comes
        // before its two padding bytes in both byte orders, as a SHORT fills the front of its
        // field.
        w.U16(274), w.U16(3), w.U32(1), w.U16(value), w.U16(0);
    }
    w.U32(0);
    return w.bytes_;
}

TEST(PreviewExifTest, EveryOrientationEntryIsResetSoReaderAndResetAgree) {
    for (bool bigEndian : {false, true}) {
        Bytes jpeg = EncodeJpeg(Quadrants(8, 8),
                                {{JPEG_APP0 + 1, ExifSegmentPayload(RepeatedOrientationBlock(bigEndian, {6, 8}))}});
        ASSERT_EQ(OrientationOf(jpeg), 8);  // the reader keeps the last entry
        imports::ResetExifOrientation(jpeg);
        EXPECT_EQ(OrientationOf(jpeg), 1) << bigEndian;
        auto block = imports::ExifReader::JpegExifBlock(jpeg);
        ASSERT_TRUE(block.has_value());
        const imports::TiffBlock tiff(*block);
        // The reader shows just the last entry, so a first entry left at 6 would go unnoticed
        // above. The block holds nothing but Orientation entries, so no tag check is needed.
        for (const imports::TiffBlock::Entry& entry : tiff.FirstDirectory()) {
            EXPECT_EQ(tiff.InlineShort(entry), 1) << bigEndian;
        }
    }
}

TEST(PreviewExifTest, BytesWithoutOrientationStayAsTheyAre) {
    ExifFields noTag;
    noTag.DateTimeOriginal = "2024:03:01 14:05:09";
    // In order: no Exif at all, Exif without the tag, an APP1 marker cut off inside its two-byte
    // length, bytes that are no JPEG, and empty input.
    std::vector<Bytes> cases = {
        EncodeJpeg(Quadrants(8, 8)),
        EncodeJpeg(Quadrants(8, 8), {{JPEG_APP0 + 1, ExifSegmentPayload(ExifBlock(noTag))}}),
        Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00},
        Bytes{1, 2, 3},
        Bytes{},
    };
    for (const Bytes& jpeg : cases) {
        Bytes copy = jpeg;
        imports::ResetExifOrientation(copy);
        EXPECT_EQ(copy, jpeg);
    }
}

}  // namespace
}  // namespace velmaro::testing
