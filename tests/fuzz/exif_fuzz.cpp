// The EXIF reader of imported JPEGs and the TIFF block reader under it. The input is
// tried both as the head of a JPEG and as a bare TIFF block; nothing throws, every
// directory entry lies inside the block, and an EXIF block found in a JPEG lies
// inside the JPEG.

#include "core/import/ExifReader.h"
#include "core/import/TestImages.h"
#include "core/import/TiffBlock.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {
namespace {

std::vector<uint8_t> JpegWithExif(const testing::ExifFields& fields) {
    return testing::EncodeJpeg(testing::Quadrants(8, 8),
                               {{JPEG_APP0 + 1, testing::ExifSegmentPayload(testing::ExifBlock(fields))}});
}

void CheckTiffBlock(Input bytes) {
    const imports::TiffBlock block(bytes);
    for (const auto& entry : block.FirstDirectory()) {
        FUZZ_CHECK(entry.Position + 12 <= bytes.size());
        block.Ascii(entry);
        if (entry.Tag == 34665) {
            for (const auto& inner : block.Directory(block.InlineLong(entry)))
                FUZZ_CHECK(inner.Position + 12 <= bytes.size());
        }
    }
    const int32_t orientation = block.Orientation();
    FUZZ_CHECK(orientation >= 1 && orientation <= 8);
}

}  // namespace

std::vector<Seed> Seeds() {
    testing::ExifFields little{
        .BigEndian = false, .Orientation = 6, .DateTimeOriginal = "2024:03:01 14:05:09", .SubSecTimeOriginal = "25"};
    testing::ExifFields big{.BigEndian = true,
                            .Orientation = 3,
                            .DateTimeOriginal = "2024:03:01 14:05:09",
                            .SubSecTimeOriginal = std::nullopt};
    return {{"jpeg-little-endian", JpegWithExif(little)},
            {"jpeg-big-endian", JpegWithExif(big)},
            {"block", testing::ExifBlock(little)},
            {"orientation", testing::OrientationBlock(8, true)}};
}

void TestOne(Input input) {
    NoThrow([&] {
        imports::ExifReader::CaptureTime(input);
        if (const auto block = imports::ExifReader::JpegExifBlock(input)) {
            FUZZ_CHECK(block->data() >= input.data() && block->data() + block->size() <= input.data() + input.size());
            CheckTiffBlock(*block);
        }
        CheckTiffBlock(input);
    });
}

}  // namespace velmaro::fuzz
