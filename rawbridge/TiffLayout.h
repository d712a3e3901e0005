#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmaro::rawbridge {

// Random access to the bytes of a file, whatever holds them.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // False when the bytes are not all there.
    virtual bool Read(uint64_t offset, void* into, size_t count) = 0;
};

// One strip or tile as the file declares it; the length is missing when the
// file gives no byte count for it.
struct DataPiece {
    uint64_t Offset = 0;
    std::optional<uint64_t> Length;
};

// The image data of one IFD: its strips or tiles, how they are compressed, and
// the largest picture one of them may hold (the image or the tile, whichever
// is larger).
struct ImageData {
    std::vector<DataPiece> Pieces;
    uint16_t Compression = 1;
    uint32_t MaxWidth = 0;
    uint32_t MaxHeight = 0;
};

// The image data that LibRaw found at `dataOffset`: the IFD whose first strip,
// or whose list of tile offsets, lies there (LibRaw's own reading of the two).
// Nothing when the file is no TIFF or no IFD matches. The walk visits the IFD
// chain and SubIFDs, each IFD once.
std::optional<ImageData> FindImageData(ByteSource& source, uint64_t dataOffset);

// Whether every piece starts inside the file and, where its length is given,
// ends inside it too.
bool PiecesFit(const std::vector<DataPiece>& pieces, uint64_t fileSize);

}  // namespace velmaro::rawbridge
