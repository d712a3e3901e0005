#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmaro::imports {

// A bounds-checked view of a TIFF-structured block (the body of an EXIF segment).
// Reads past the end give 0; all offsets are 64-bit so no sum can wrap.
class TiffBlock {
public:
    struct Entry {
        uint16_t Tag = 0;
        uint16_t Type = 0;
        uint32_t Count = 0;
        uint64_t Position = 0;  // of the 12-byte entry within the block

        bool operator==(const Entry&) const = default;
    };

    // Little-endian when the block starts with 'I', big-endian otherwise.
    explicit TiffBlock(std::span<const uint8_t> bytes);

    size_t Size() const { return bytes_.size(); }
    uint16_t U16(uint64_t offset) const;
    uint32_t U32(uint64_t offset) const;

    // The entries of the directory at offset, up to the first that does not fit.
    std::vector<Entry> Directory(uint64_t offset) const;
    // The first directory, at the offset stored at byte 4.
    std::vector<Entry> FirstDirectory() const { return Directory(U32(4)); }
    // An ASCII value: inline when at most 4 bytes, else at the stored offset;
    // empty when it runs past the block; trailing NUL and space removed.
    std::string Ascii(const Entry& entry) const;
    // A SHORT value stored inline.
    uint16_t InlineShort(const Entry& entry) const { return U16(entry.Position + 8); }
    uint32_t InlineLong(const Entry& entry) const { return U32(entry.Position + 8); }

    // EXIF orientation 1..8 from the first directory; 1 when absent or out of range.
    int32_t Orientation() const;

private:
    std::span<const uint8_t> bytes_;
    bool littleEndian_ = false;
};

}  // namespace velmaro::imports
