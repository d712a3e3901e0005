/*
 * Reads numbers, directory entries and text from a TIFF block that it only borrows, so the bytes
 * must outlive the object. Integer reads go through U16, which applies the byte order chosen in
 * the constructor.
 */
#include "core/import/TiffBlock.h"

namespace velmaro::imports {

namespace {
constexpr uint16_t OrientationTag = 274;
}

TiffBlock::TiffBlock(std::span<const uint8_t> bytes)
    : bytes_(bytes), littleEndian_(!bytes.empty() && bytes[0] == 'I') {}

uint16_t TiffBlock::U16(uint64_t offset) const {
    // The first test keeps the subtraction in the second from wrapping.
    if (offset > bytes_.size() || bytes_.size() - offset < 2) {
        return 0;
    }
    const uint16_t a = bytes_[offset], b = bytes_[offset + 1];
    return littleEndian_ ? static_cast<uint16_t>(a | (b << 8)) : static_cast<uint16_t>((a << 8) | b);
}

uint32_t TiffBlock::U32(uint64_t offset) const {
    if (offset > bytes_.size() || bytes_.size() - offset < 4) {
        return 0;
    }
    // hi and lo name positions, not weight: in a little-endian block the bytes 01 02 03 04 give hi
    // 0x0201 and lo 0x0403, joined as 0x04030201.
    const uint32_t hi = U16(offset), lo = U16(offset + 2);
    return littleEndian_ ? (lo << 16) | hi : (hi << 16) | lo;
}

std::vector<TiffBlock::Entry> TiffBlock::Directory(uint64_t offset) const {
    std::vector<Entry> entries;
    const uint16_t count = U16(offset);
    for (uint64_t i = 0; i < count; ++i) {
        // Entries follow a 2-byte count: in a directory at 8, entry 2 starts at 8 + 2 + 24 = 34.
        const uint64_t position = offset + 2 + i * 12;
        if (position + 12 > bytes_.size()) {
            break;
        }
        entries.push_back({U16(position), U16(position + 2), U32(position + 4), position});
    }
    return entries;
}

std::string TiffBlock::Ascii(const Entry& entry) const {
    const uint64_t length = entry.Count;
    const uint64_t start = length <= 4 ? entry.Position + 8 : U32(entry.Position + 8);
    if (start > bytes_.size() || bytes_.size() - start < length) {
        return {};
    }
    std::string text(reinterpret_cast<const char*>(bytes_.data() + start), length);
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

int32_t TiffBlock::Orientation() const {
    int32_t orientation = 1;
    for (const Entry& entry : FirstDirectory()) {
        if (entry.Tag == OrientationTag) {
            // If the tag is repeated, the last entry decides, and an invalid one there resets the
            // result to 1.
            const uint16_t value = InlineShort(entry);
            orientation = value >= 1 && value <= 8 ? value : 1;
        }
    }
    return orientation;
}

}  // namespace velmaro::imports
