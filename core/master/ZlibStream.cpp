/*
 * Turns a byte span into one zlib stream by deflating pieces in parallel and joining the raw
 * results in input order. Compress cuts the input, each task fills its own slot of a vector
 * through DeflatePiece, and the joining then runs on the calling thread. That last step alone
 * writes the zlib framing: the header in front, and behind the data a checksum combined from those
 * of the pieces.
 */
#include "core/master/ZlibStream.h"

#include <algorithm>
#include <memory>

#include <zlib.h>

#include "base/Errors.h"
#include "core/imaging/Par.h"

namespace velmaro::master {

namespace {

constexpr size_t Window = 32768;

[[noreturn]] void Refused() {
    throw InvalidOperationError("PNG kodlanamadı");
}

// The output buffer is never zero-filled first: deflate writes every byte kept.
struct Piece {
    std::unique_ptr<uint8_t[]> Deflated;
    size_t Size = 0;
    uLong Adler = 1;
    size_t Length = 0;
};

struct DeflateEnd {
    void operator()(z_stream* z) const { deflateEnd(z); }
};

// The raw deflate data of data[from, to) with the window before it as history.
Piece DeflatePiece(std::span<const uint8_t> data, size_t from, size_t to, int level, bool last) {
    z_stream z{};
    // Negative window bits make zlib write raw deflate data, without the header and checksum that
    // would otherwise sit in the middle of the joined stream.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) Refused();
    const std::unique_ptr<z_stream, DeflateEnd> end(&z);
    // The dictionary has to be set before the first deflate call. With 512 KiB pieces, the piece
    // starting at 524288 is primed with bytes 491520 to 524287, which an inflater has already
    // produced by then.
    if (from > 0) {
        const size_t history = std::min(Window, from);
        if (deflateSetDictionary(&z, data.data() + from - history, static_cast<uInt>(history)) != Z_OK) Refused();
    }
    Piece piece;
    piece.Length = to - from;
    piece.Adler = adler32(1, data.data() + from, static_cast<uInt>(piece.Length));
    size_t capacity = deflateBound(&z, static_cast<uLong>(piece.Length)) + 16;
    piece.Deflated = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    z.next_in = const_cast<Bytef*>(data.data() + from);
    z.avail_in = static_cast<uInt>(piece.Length);
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        z.next_out = piece.Deflated.get() + piece.Size;
        z.avail_out = static_cast<uInt>(capacity - piece.Size);
        const int result = deflate(&z, flush);
        piece.Size = capacity - z.avail_out;
        // A sync flush is complete only when deflate returns with output space to spare; a full
        // buffer may hide pending bytes, so it is doubled and the call repeated.
        if (result == Z_STREAM_END || (!last && result == Z_OK && z.avail_in == 0 && z.avail_out > 0)) break;
        if (result != Z_OK && result != Z_BUF_ERROR) Refused();
        capacity *= 2;
        auto larger = std::make_unique_for_overwrite<uint8_t[]>(capacity);
        std::copy_n(piece.Deflated.get(), piece.Size, larger.get());
        piece.Deflated = std::move(larger);
    }
    return piece;
}

// The two header bytes zlib itself writes for this level with a 32 KiB window.
void AppendHeader(std::vector<uint8_t>& out, int level) {
    const unsigned levelFlags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (0x78u << 8) | (levelFlags << 6);
    // The 16-bit header must be a multiple of 31. For level 3, 0x7840 leaves remainder 1, so 30 is
    // added and the bytes are 78 5E.
    header += 31 - header % 31;
    out.push_back(static_cast<uint8_t>(header >> 8));
    out.push_back(static_cast<uint8_t>(header & 0xFF));
}

}  // namespace

std::vector<uint8_t> ZlibStream::Compress(std::span<const uint8_t> data, int level, size_t pieceBytes) {
    pieceBytes = std::max<size_t>(pieceBytes, 1);
    // Empty input still gets one piece, whose Z_FINISH writes the final block a valid stream
    // needs.
    const size_t count = std::max<size_t>(1, (data.size() + pieceBytes - 1) / pieceBytes);
    std::vector<Piece> pieces(count);
    imaging::Par::Tasks(static_cast<int32_t>(count), [&](int32_t i) {
        const size_t from = static_cast<size_t>(i) * pieceBytes;
        const size_t to = std::min(data.size(), from + pieceBytes);
        pieces[static_cast<size_t>(i)] = DeflatePiece(data, from, to, level, static_cast<size_t>(i) + 1 == count);
    });
    // Two header bytes plus the four of the Adler-32, which go out most significant first.
    size_t total = 6;
    for (const Piece& piece : pieces)
        total += piece.Size;
    std::vector<uint8_t> out;
    out.reserve(total);
    AppendHeader(out, level);
    uLong adler = 1;
    for (const Piece& piece : pieces) {
        out.insert(out.end(), piece.Deflated.get(), piece.Deflated.get() + piece.Size);
        adler = adler32_combine(adler, piece.Adler, static_cast<z_off_t>(piece.Length));
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(adler >> shift));
    return out;
}

}  // namespace velmaro::master
