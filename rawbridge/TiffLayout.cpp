/*
 * Finds the strips or tiles of a TIFF file whose data lies at a given offset, and checks that such
 * pieces lie inside the file. FindImageData reads the header first, since it sets the byte order
 * for every later number, then walks the IFDs depth first from a stack of offsets. Each IFD is
 * reduced to the few fields that matter here; the first one that matches the offset has its
 * offsets paired with its byte counts. An IFD that cannot be read is skipped and the walk goes on.
 */
#include "rawbridge/TiffLayout.h"

#include <algorithm>
#include <set>

namespace velmaro::rawbridge {
namespace {

// Bounds the walk by distinct offsets tried, so IFDs that turn out to be unreadable count too.
constexpr size_t MaxIfds = 64;
constexpr uint16_t MaxEntries = 4096;

// The width of one value of the types that offsets, counts and SubIFDs use
// (SHORT, LONG, IFD); 0 for the others, which are never read here.
uint64_t TypeWidth(uint16_t type) {
    switch (type) {
        case 3: return 2;
        case 4:
        case 13: return 4;
        default: return 0;
    }
}

// Tag numbers of the TIFF standard. The enum is unscoped so that they serve directly as case
// labels for the uint16_t in Entry.
enum Tag : uint16_t {
    ImageWidth = 256,
    ImageLength = 257,
    Compression = 259,
    StripOffsets = 273,
    StripByteCounts = 279,
    TileWidth = 322,
    TileLength = 323,
    TileOffsets = 324,
    TileByteCounts = 325,
    SubIfds = 330,
};

struct Entry {
    uint16_t Tag = 0;
    uint16_t Type = 0;
    uint32_t Count = 0;
    uint64_t ValuesAt = 0;  // inline in the entry, or where its pointer leads
};

// The fields of one IFD that say where its image data is.
struct Ifd {
    // The entries are kept rather than their values, because HoldsDataAt may need the position of
    // the list itself; the values are read only for an IFD under test.
    std::optional<Entry> Offsets;
    std::optional<Entry> Counts;
    bool Tiled = false;
    uint16_t Compression = 1;
    uint32_t Width = 0, Height = 0, TileWidth = 0, TileHeight = 0;
    std::vector<uint64_t> Children;  // SubIFDs and the next IFD
};

// ReadHeader must succeed before any other call, as it sets bigEndian_. The source is held by
// reference and must outlive the reader.
class TiffReader {
public:
    explicit TiffReader(ByteSource& source) : source_(source) {}

    // The first IFD's offset, or nothing when the file has no TIFF header.
    std::optional<uint64_t> ReadHeader() {
        uint8_t order[2];
        if (!source_.Read(0, order, 2) || order[0] != order[1] || (order[0] != 'I' && order[0] != 'M')) {
            return std::nullopt;
        }
        bigEndian_ = order[0] == 'M';
        // An unreadable number is an empty optional, which also differs from 42, so a file that
        // ends here is refused as well.
        if (U16(2) != 42) {
            return std::nullopt;
        }
        return U32(4);
    }

    // An IFD is a 2-byte count, 12 bytes per entry and a 4-byte offset of the next IFD. With 3
    // entries at offset 8, the entries start at 10, 22 and 34 and the next offset is at 46. One
    // unreadable entry rejects the whole IFD.
    std::optional<Ifd> ReadIfd(uint64_t at) {
        const std::optional<uint16_t> count = U16(at);
        if (!count || *count > MaxEntries) {
            return std::nullopt;
        }
        Ifd ifd;
        for (uint16_t i = 0; i < *count; ++i) {
            const std::optional<Entry> entry = ReadEntry(at + 2 + 12 * static_cast<uint64_t>(i));
            if (!entry) {
                return std::nullopt;
            }
            Note(ifd, *entry);
        }
        // Zero marks the end of the chain. A next offset that cannot be read only ends the chain;
        // the entries already noted still count.
        if (const std::optional<uint32_t> next = U32(at + 2 + 12 * static_cast<uint64_t>(*count)); next && *next) {
            ifd.Children.push_back(*next);
        }
        return ifd;
    }

    // The SHORT or LONG values of an entry; nothing for another type or for
    // values that are not all in the file.
    std::optional<std::vector<uint64_t>> Values(const Entry& entry) {
        const uint64_t width = TypeWidth(entry.Type);
        // Checked before the buffer is allocated, so a huge count cannot ask for more memory than
        // the file has bytes. The product is 64-bit and cannot overflow.
        if (width == 0 || entry.Count * width > source_.Size()) {
            return std::nullopt;
        }
        if (entry.Count == 0) {
            return std::vector<uint64_t>{};
        }
        std::vector<uint8_t> bytes(entry.Count * width);
        if (!source_.Read(entry.ValuesAt, bytes.data(), bytes.size())) {
            return std::nullopt;
        }
        std::vector<uint64_t> values(entry.Count);
        for (size_t i = 0; i < values.size(); ++i) {
            values[i] = Decode(bytes.data() + width * i, static_cast<int>(width));
        }
        return values;
    }

private:
    // The bytes 01 02 give 0x0201 in little-endian order and 0x0102 in big-endian order.
    uint64_t Decode(const uint8_t* p, int width) const {
        uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            value |= static_cast<uint64_t>(p[bigEndian_ ? width - 1 - i : i]) << (8 * i);
        }
        return value;
    }

    std::optional<uint16_t> U16(uint64_t at) {
        uint8_t bytes[2];
        if (!source_.Read(at, bytes, 2)) {
            return std::nullopt;
        }
        return static_cast<uint16_t>(Decode(bytes, 2));
    }

    std::optional<uint32_t> U32(uint64_t at) {
        uint8_t bytes[4];
        if (!source_.Read(at, bytes, 4)) {
            return std::nullopt;
        }
        return static_cast<uint32_t>(Decode(bytes, 4));
    }

    std::optional<Entry> ReadEntry(uint64_t at) {
        const std::optional<uint16_t> tag = U16(at), type = U16(at + 2);
        const std::optional<uint32_t> count = U32(at + 4), pointer = U32(at + 8);
        if (!tag || !type || !count || !pointer) {
            return std::nullopt;
        }
        // Values of up to 4 bytes sit in the pointer field itself: two SHORTs are inline, three (6
        // bytes) are behind the pointer. Types of unknown width count as 1 byte each, which does
        // no harm because Values refuses them.
        const bool inlineValues = *count * std::max<uint64_t>(TypeWidth(*type), 1) <= 4;
        return Entry{*tag, *type, *count, inlineValues ? at + 8 : *pointer};
    }

    // Gives 0 unless the entry holds exactly one readable value, so front() is never called on an
    // empty list.
    uint32_t First(const Entry& entry) {
        const std::optional<std::vector<uint64_t>> values = entry.Count == 1 ? Values(entry) : std::nullopt;
        return values ? static_cast<uint32_t>(values->front()) : 0;
    }

    void Note(Ifd& ifd, const Entry& entry) {
        switch (entry.Tag) {
            case ImageWidth: ifd.Width = First(entry); break;
            case ImageLength: ifd.Height = First(entry); break;
            case Compression: ifd.Compression = static_cast<uint16_t>(First(entry)); break;
            case TileWidth: ifd.TileWidth = First(entry); break;
            case TileLength: ifd.TileHeight = First(entry); break;
            case StripOffsets: ifd.Offsets = entry; break;
            case TileOffsets:
                ifd.Offsets = entry;
                ifd.Tiled = true;
                break;
            case StripByteCounts:
            case TileByteCounts: ifd.Counts = entry; break;
            case SubIfds:
                if (std::optional<std::vector<uint64_t>> children = Values(entry)) {
                    ifd.Children.insert(ifd.Children.end(), children->begin(), children->end());
                }
                break;
            default: break;
        }
    }

    ByteSource& source_;
    bool bigEndian_ = false;
};

// LibRaw takes a tile list's own position for the data offset, and for strips
// (or a single tile) the first offset. A matching tile list that is not all in
// the file leads to data that cannot be in it either.
bool HoldsDataAt(TiffReader& reader, const Ifd& ifd, uint64_t dataOffset, std::vector<uint64_t>& offsets) {
    if (!ifd.Offsets) {
        return false;
    }
    std::optional<std::vector<uint64_t>> values = reader.Values(*ifd.Offsets);
    // A list of several tiles is matched by where the list lies, not by its first value. If it
    // cannot be read, the one offset UINT64_MAX stands in, which PiecesFit refuses for any file
    // size.
    if (ifd.Tiled && ifd.Offsets->Count > 1) {
        offsets = values.value_or(std::vector<uint64_t>{UINT64_MAX});
        return ifd.Offsets->ValuesAt == dataOffset;
    }
    if (!values || values->empty() || values->front() != dataOffset) {
        return false;
    }
    offsets = std::move(*values);
    return true;
}

ImageData ToImageData(TiffReader& reader, const Ifd& ifd, const std::vector<uint64_t>& offsets) {
    ImageData data;
    data.Compression = ifd.Compression;
    data.MaxWidth = std::max(ifd.Width, ifd.TileWidth);
    data.MaxHeight = std::max(ifd.Height, ifd.TileHeight);
    // No byte-count entry gives an empty list here, and an unreadable one gives nullopt; the loop
    // keeps the two apart. With 3 offsets and 2 counts, the third piece has no length.
    std::optional<std::vector<uint64_t>> lengths =
        ifd.Counts ? reader.Values(*ifd.Counts) : std::optional(std::vector<uint64_t>{});
    for (size_t i = 0; i < offsets.size(); ++i) {
        // Byte counts that are not all in the file make every piece one that cannot be.
        const std::optional<uint64_t> length = !lengths              ? std::optional(UINT64_MAX)
                                               : i < lengths->size() ? std::optional((*lengths)[i])
                                                                     : std::nullopt;
        data.Pieces.push_back({offsets[i], length});
    }
    return data;
}

}  // namespace

std::optional<ImageData> FindImageData(ByteSource& source, uint64_t dataOffset) {
    TiffReader reader(source);
    const std::optional<uint64_t> first = reader.ReadHeader();
    if (!first) {
        return std::nullopt;
    }
    std::vector<uint64_t> pending = {*first};
    std::set<uint64_t> seen;
    while (!pending.empty() && seen.size() < MaxIfds) {
        const uint64_t at = pending.back();
        pending.pop_back();
        // IFD offsets come from the file and may form a loop; an offset seen before is dropped, so
        // the walk ends.
        if (!seen.insert(at).second) {
            continue;
        }
        const std::optional<Ifd> ifd = reader.ReadIfd(at);
        if (!ifd) {
            continue;
        }
        std::vector<uint64_t> offsets;
        if (HoldsDataAt(reader, *ifd, dataOffset, offsets)) {
            return ToImageData(reader, *ifd, offsets);
        }
        // Pushed in reverse so that the first child is popped first: for children A, B the stack
        // ends in B, A, and A's own children are visited before B.
        pending.insert(pending.end(), ifd->Children.rbegin(), ifd->Children.rend());
    }
    return std::nullopt;
}

bool PiecesFit(const std::vector<DataPiece>& pieces, uint64_t fileSize) {
    return std::all_of(pieces.begin(), pieces.end(), [fileSize](const DataPiece& piece) {
        // The offset test comes first so that the subtraction cannot wrap, as adding offset and
        // length could. In a file of 1000 bytes, a piece at 900 may be 100 long but not 101.
        return piece.Offset < fileSize && (!piece.Length || *piece.Length <= fileSize - piece.Offset);
    });
}

}  // namespace velmaro::rawbridge
