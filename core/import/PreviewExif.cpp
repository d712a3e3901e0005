#include "core/import/PreviewExif.h"

#include <cstring>

namespace velmaro::import {
namespace {

constexpr uint16_t OrientationTag = 0x0112;
constexpr uint16_t ShortType = 3;

class TiffBlock {
public:
    TiffBlock(uint8_t* data, size_t size) : data_(data), size_(size), bigEndian_(size >= 2 && data[0] == 'M') {}

    bool Has(uint64_t offset, uint64_t length) const { return offset + length <= size_; }
    uint16_t U16(size_t at) const {
        return bigEndian_ ? static_cast<uint16_t>(data_[at] << 8 | data_[at + 1])
                          : static_cast<uint16_t>(data_[at + 1] << 8 | data_[at]);
    }
    uint32_t U32(size_t at) const {
        uint32_t a = U16(at), b = U16(at + 2);
        return bigEndian_ ? (a << 16 | b) : (b << 16 | a);
    }
    void PutU16(size_t at, uint16_t value) {
        data_[at] = static_cast<uint8_t>(bigEndian_ ? value >> 8 : value);
        data_[at + 1] = static_cast<uint8_t>(bigEndian_ ? value : value >> 8);
    }

private:
    uint8_t* data_;
    size_t size_;
    bool bigEndian_;
};

void ResetInTiff(TiffBlock tiff) {
    if (!tiff.Has(0, 8)) {
        return;
    }
    uint64_t ifd = tiff.U32(4);
    if (!tiff.Has(ifd, 2)) {
        return;
    }
    uint16_t count = tiff.U16(ifd);
    for (uint64_t k = 0; k < count; ++k) {
        uint64_t entry = ifd + 2 + 12 * k;
        if (!tiff.Has(entry, 12)) {
            return;
        }
        if (tiff.U16(entry) == OrientationTag && tiff.U16(entry + 2) == ShortType) {
            tiff.PutU16(entry + 8, 1);
            return;
        }
    }
}

}  // namespace

void ResetExifOrientation(std::vector<uint8_t>& jpeg) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) {
        return;
    }
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        uint8_t marker = jpeg[at + 1];
        size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (marker == 0xDA || marker == 0xD9 || length < 2 || at + 2 + length > jpeg.size()) {
            return;
        }
        if (marker == 0xE1 && length >= 8 && std::memcmp(&jpeg[at + 4], "Exif\0\0", 6) == 0) {
            ResetInTiff(TiffBlock(&jpeg[at + 10], length - 8));
            return;
        }
        at += 2 + length;
    }
}

}  // namespace velmaro::import
