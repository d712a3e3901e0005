#include "core/import/PreviewExif.h"

#include "core/import/ExifReader.h"
#include "core/import/TiffBlock.h"

namespace velmaro::imports {
namespace {

constexpr uint16_t OrientationTag = 0x0112;

}  // namespace

void ResetExifOrientation(std::vector<uint8_t>& jpeg) {
    const std::optional<std::span<const uint8_t>> block = ExifReader::JpegExifBlock(jpeg);
    if (!block) {
        return;
    }
    const bool littleEndian = !block->empty() && (*block)[0] == 'I';
    // Every Orientation entry, not only the first: whichever of several a reader
    // keeps, it must find the preview upright. The value is the short that sits
    // inline at the start of the entry's last four bytes, where it is read.
    for (const TiffBlock::Entry& entry : TiffBlock(*block).FirstDirectory()) {
        if (entry.Tag == OrientationTag) {
            const size_t at = static_cast<size_t>(block->data() - jpeg.data()) + entry.Position + 8;
            jpeg[at] = littleEndian ? 1 : 0;
            jpeg[at + 1] = littleEndian ? 0 : 1;
        }
    }
}

}  // namespace velmaro::imports
