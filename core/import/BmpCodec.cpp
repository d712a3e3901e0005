/*
 * Turns a BMP file into 8-bit RGBA rows, top row first. ReadHeader gathers size, format, masks and
 * palette, and Supported then refuses the combinations that DecodeRow cannot handle. Decode checks
 * once that all the pixel rows lie within the data, because DecodeRow reads through raw pointers
 * without checks of its own.
 */
#include "core/import/BmpCodec.h"

#include <array>
#include <bit>
#include <cstdlib>

#include "base/Errors.h"
#include "core/imaging/LargeBuffer.h"
#include "core/import/DecodeLimits.h"

namespace velmaro::imports {

namespace {

constexpr uint32_t Uncompressed = 0;
constexpr uint32_t BitFields = 3;

// U16, U32 and I32 check their range and throw; At does not, so a caller must first cover the
// range with Need.
class LittleEndianReader {
public:
    explicit LittleEndianReader(std::span<const uint8_t> data) : data_(data) {}
    uint32_t U16(uint64_t at) const {
        Need(at, 2);
        return data_[at] | (data_[at + 1] << 8);
    }
    uint32_t U32(uint64_t at) const { return U16(at) | (U16(at + 2) << 16); }
    int32_t I32(uint64_t at) const { return static_cast<int32_t>(U32(at)); }
    void Need(uint64_t at, uint64_t count) const {
        // Subtracting after the first test avoids at + count, which could wrap for a huge offset.
        if (at > data_.size() || data_.size() - at < count) {
            throw InvalidDataError("BMP data ends early");
        }
    }
    const uint8_t* At(uint64_t at) const { return data_.data() + at; }

private:
    std::span<const uint8_t> data_;
};

// One channel of a bit-field pixel, widened to 8 bits.
struct Channel {
    uint32_t mask = 0;
    uint8_t Of(uint32_t pixel) const {
        // An absent mask reads as full, so a file without an alpha mask comes out opaque.
        if (mask == 0) {
            return 255;
        }
        const uint32_t shift = static_cast<uint32_t>(std::countr_zero(mask));
        const uint32_t max = mask >> shift;
        // Scales the field's own maximum to 255. For mask 0x7C00 the shift is 10 and max is 31, so
        // a field value of 16 gives 16 * 255 / 31 = 131.
        return static_cast<uint8_t>(((pixel & mask) >> shift) * 255u / max);
    }
};

struct Header {
    int64_t width = 0;
    int64_t height = 0;
    bool topDown = false;
    uint32_t bits = 0;
    uint32_t compression = 0;
    uint64_t pixelOffset = 0;
    std::array<Channel, 4> fields{};
    std::vector<std::array<uint8_t, 3>> palette;
};

Header ReadHeader(const LittleEndianReader& in) {
    Header h;
    if (in.U16(0) != 0x4D42) {
        throw InvalidDataError("not a BMP file");
    }
    h.pixelOffset = in.U32(10);
    const uint32_t infoSize = in.U32(14);
    uint32_t paletteEntrySize = 4, colorsUsed = 0;
    // The 12-byte header has 16-bit dimensions, no compression field and palette entries of 3
    // bytes instead of 4.
    if (infoSize == 12) {
        h.width = in.U16(18);
        h.height = static_cast<int16_t>(in.U16(20));
        h.bits = in.U16(24);
        paletteEntrySize = 3;
    } else if (infoSize >= 40) {
        h.width = in.I32(18);
        h.height = in.I32(22);
        h.bits = in.U16(28);
        h.compression = in.U32(30);
        colorsUsed = in.U32(46);
    } else {
        throw InvalidDataError("unknown BMP header");
    }
    // A negative height marks rows stored top first. The sign must be recorded before the next
    // line drops it; 64 bits hold even the magnitude of the lowest int32.
    h.topDown = h.height < 0;
    h.height = std::llabs(h.height);
    RequirePlausibleSize(h.width, h.height);
    if (h.compression == BitFields) {
        // The masks start at 54, right after the 14-byte file header and the first 40 bytes of
        // info header. The alpha mask at 66 is read only when the info header is long enough to
        // contain it.
        h.fields = {Channel{in.U32(54)}, Channel{in.U32(58)}, Channel{in.U32(62)},
                    Channel{infoSize >= 56 ? in.U32(66) : 0}};
    } else if (h.bits == 16) {
        // Without bit fields, 16-bit pixels are 5-5-5 with the top bit unused.
        h.fields = {Channel{0x7C00}, Channel{0x03E0}, Channel{0x001F}, Channel{0}};
    }
    if (h.bits <= 8) {
        // Zero colours used means the full palette for the depth, such as 16 entries at 4 bits.
        const uint64_t count = colorsUsed != 0 ? colorsUsed : (1u << h.bits);
        if (count > 256) {
            throw InvalidDataError("BMP palette too large");
        }
        const uint64_t start = 14 + static_cast<uint64_t>(infoSize);
        in.Need(start, count * paletteEntrySize);
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* p = in.At(start + i * paletteEntrySize);
            // Entries are stored blue, green, red and kept here as red, green, blue.
            h.palette.push_back({p[2], p[1], p[0]});
        }
    }
    return h;
}

bool Supported(const Header& h) {
    const bool paletted = h.bits == 1 || h.bits == 4 || h.bits == 8;
    if (h.compression == Uncompressed) {
        return paletted || h.bits == 16 || h.bits == 24 || h.bits == 32;
    }
    return h.compression == BitFields && (h.bits == 16 || h.bits == 32);
}

void DecodeRow(const Header& h, const uint8_t* row, uint8_t* out) {
    for (int64_t x = 0; x < h.width; ++x) {
        uint8_t* o = out + x * 4;
        o[3] = 255;
        if (h.bits <= 8) {
            const uint64_t bit = static_cast<uint64_t>(x) * h.bits;
            // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit 8, so
            // row[1] is shifted by 4; x = 3 starts at bit 12 and is shifted by 0.
            const unsigned index = (row[bit / 8] >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
            // The palette may be shorter than the depth allows; an index beyond it gives black.
            const auto& colour = index < h.palette.size() ? h.palette[index] : std::array<uint8_t, 3>{0, 0, 0};
            // In uncompressed 32-bit pixels the fourth byte is ignored, so alpha stays 255.
            o[0] = colour[0], o[1] = colour[1], o[2] = colour[2];
        } else if (h.bits == 24 || (h.bits == 32 && h.compression == Uncompressed)) {
            const uint8_t* p = row + x * (h.bits / 8);
            o[0] = p[2], o[1] = p[1], o[2] = p[0];
        } else {
            const uint8_t* p = row + x * (h.bits / 8);
            const uint32_t pixel = h.bits == 16
                                       ? (p[0] | (p[1] << 8))
                                       : (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
            o[0] = h.fields[0].Of(pixel), o[1] = h.fields[1].Of(pixel), o[2] = h.fields[2].Of(pixel);
            o[3] = h.fields[3].Of(pixel);
        }
    }
}

}  // namespace

DecodedBitmap BmpCodec::Decode(std::span<const uint8_t> data) {
    const LittleEndianReader in(data);
    const Header h = ReadHeader(in);
    if (!Supported(h)) {
        throw InvalidDataError("unsupported BMP variant");
    }
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32
    // * 4 = 16 bytes.
    const uint64_t stride = (static_cast<uint64_t>(h.width) * h.bits + 31) / 32 * 4;
    in.Need(h.pixelOffset, stride * static_cast<uint64_t>(h.height));
    imaging::Bitmap bitmap{static_cast<int32_t>(h.width), static_cast<int32_t>(h.height),
                           imaging::LargeBuffer<uint8_t>(static_cast<size_t>(h.width * h.height * 4))};
    for (int64_t y = 0; y < h.height; ++y) {
        // Bottom-up files store the last row first: with height 3, output row 0 comes from stored
        // row 2.
        const int64_t stored = h.topDown ? y : h.height - 1 - y;
        DecodeRow(h, in.At(h.pixelOffset + static_cast<uint64_t>(stored) * stride),
                  bitmap.Pixels.data() + y * h.width * 4);
    }
    return {std::move(bitmap), 1};
}

}  // namespace velmaro::imports
