// How the RAW bridge finds a DNG's raw strips or tiles and checks its lossy JPEG
// tiles: the first four bytes (little-endian) are where LibRaw found the data,
// the rest is the file. Nothing throws; pieces said to fit lie in the file, and
// a tile is decoded only from bytes of the file.

#include <cstring>

#include "fixtures/DngWriter.h"
#include "fuzz/FuzzTarget.h"
#include "rawbridge/LossyTile.h"
#include "rawbridge/TiffLayout.h"

namespace velmaro::fuzz {
namespace {

class SpanBytes : public rawbridge::ByteSource {
public:
    explicit SpanBytes(Input bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool Read(uint64_t offset, void* into, size_t count) override {
        if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
        if (count > 0) std::memcpy(into, bytes_.data() + offset, count);
        return true;
    }

private:
    Input bytes_;
};

// The seed for a file: the data offset at which the most pieces are found.
std::vector<uint8_t> WithDataOffset(const std::vector<uint8_t>& file) {
    SpanBytes bytes(file);
    uint32_t best = 0;
    size_t most = 0;
    for (uint32_t offset = 0; offset < file.size(); ++offset) {
        const auto data = rawbridge::FindImageData(bytes, offset);
        if (data && data->Pieces.size() > most) best = offset, most = data->Pieces.size();
    }
    std::vector<uint8_t> seed(4);
    std::memcpy(seed.data(), &best, 4);
    seed.insert(seed.end(), file.begin(), file.end());
    return seed;
}

std::vector<uint8_t> Dng(bool lossy, int pieces) {
    testing::DngOptions options;
    options.Lossy = lossy;
    options.Previews = !lossy;
    options.RawPieces = pieces;
    return testing::MakeDng(options);
}

}  // namespace

std::vector<Seed> Seeds() {
    return {{"lossy-tiles", WithDataOffset(Dng(true, 4))},
            {"lossy-one-tile", WithDataOffset(Dng(true, 1))},
            {"strips", WithDataOffset(Dng(false, 4))}};
}

void TestOne(Input input) {
    if (input.size() < 4) return;
    uint32_t dataOffset = 0;
    std::memcpy(&dataOffset, input.data(), 4);
    const Input file = input.subspan(4);
    SpanBytes bytes(file);
    NoThrow([&] {
        const auto data = rawbridge::FindImageData(bytes, dataOffset);
        if (!data || !rawbridge::PiecesFit(data->Pieces, file.size())) return;
        for (const rawbridge::DataPiece& piece : data->Pieces) {
            FUZZ_CHECK(piece.Offset < file.size());
            const uint64_t length = piece.Length.value_or(file.size() - piece.Offset);
            FUZZ_CHECK(length <= file.size() - piece.Offset);
            rawbridge::LossyTileDecodes(file.subspan(piece.Offset, length), data->MaxWidth, data->MaxHeight);
        }
    });
}

}  // namespace velmaro::fuzz
