#include "core/import/JpegCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>  // the warning codes, after jpeglib.h

#include "base/Errors.h"
#include "core/imaging/LargeBuffer.h"
#include "core/import/DecodeLimits.h"
#include "core/import/ExifReader.h"
#include "core/import/TiffBlock.h"
#include "platform/MemoryAdvice.h"

namespace velmaro::imports {

namespace {

// Feeds libjpeg from a reader in pieces. The end of the bytes reads as an
// end-of-image marker after a warning, as with libjpeg's own memory source.
struct ChunkSource {
    jpeg_source_mgr manager{};  // first, so that libjpeg's pointer to it is one to the whole
    const JpegCodec::ChunkReader* read = nullptr;
    std::array<JOCTET, 65536> buffer{};
};

// libjpeg reports fatal errors through a callback that must not return; the
// jump lands in the one function that owns the decompressor. Everything that
// lives across the jump is reached through a pointer fixed before it.
struct Session {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    bool created = false;
    TruncatedJpeg truncated = TruncatedJpeg::Refuse;
    bool inImageData = false;           // past the headers, in the compressed pixels
    bool endedEarly = false;            // the data ran out before the image was complete
    int32_t exifOrientation = 1;        // from the markers kept while reading in pieces
    std::optional<uint64_t> dataBytes;  // the length of the whole file, when known
    imaging::Bitmap bitmap;
    std::optional<platform::BackgroundFault> faulting;  // after the bitmap: ends before the pixels go
    std::vector<uint8_t> rowBatch;                      // decoded rows on their way into the frame
    ChunkSource chunks;

    ~Session() {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
    }
};

void FailFatally(j_common_ptr info) {
    auto* session = static_cast<Session*>(info->client_data);
    (*info->err->format_message)(info, session->message);
    std::longjmp(session->jump, 1);
}

// libjpeg's warnings that mean some pixels were made up rather than decoded: the
// data ended early, or the compressed data is corrupt (bytes left over or missing
// where a segment ends count only inside the image data). Other warnings change
// no pixel.
bool MeansMadeUpPixels(int code, bool inImageData) {
    switch (code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_BOGUS_PROGRESSION: return true;
        case JWRN_EXTRANEOUS_DATA: return inImageData;
        default: return false;
    }
}

// Warnings (level -1) that mean damage end the decode like a fatal error; a cut
// file may pass where the caller accepts truncated data. Trace messages are dropped.
void OnMessage(j_common_ptr info, int level) {
    auto* session = static_cast<Session*>(info->client_data);
    const int code = info->err->msg_code;
    if (level >= 0 || !MeansMadeUpPixels(code, session->inImageData)) {
        return;
    }
    session->endedEarly = session->endedEarly || code == JWRN_JPEG_EOF;
    const bool truncation = session->endedEarly && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER);
    if (truncation && session->truncated == TruncatedJpeg::Accept) {
        return;
    }
    FailFatally(info);
}

void InitChunks(j_decompress_ptr) {}

void TermChunks(j_decompress_ptr) {}

boolean FillChunk(j_decompress_ptr info) {
    auto* source = reinterpret_cast<ChunkSource*>(info->src);
    size_t count = (*source->read)(source->buffer);
    if (count == 0) {
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->manager.next_input_byte = source->buffer.data();
    source->manager.bytes_in_buffer = count;
    return TRUE;
}

void SkipChunks(j_decompress_ptr info, long count) {
    jpeg_source_mgr& manager = *info->src;
    while (count > static_cast<long>(manager.bytes_in_buffer)) {
        count -= static_cast<long>(manager.bytes_in_buffer);
        FillChunk(info);
    }
    if (count > 0) {
        manager.next_input_byte += count;
        manager.bytes_in_buffer -= static_cast<size_t>(count);
    }
}

void UseChunks(Session& s, const JpegCodec::ChunkReader& read) {
    s.chunks.read = &read;
    s.chunks.manager = {nullptr, 0, InitChunks, FillChunk, SkipChunks, jpeg_resync_to_restart, TermChunks};
    s.info.src = &s.chunks.manager;
}

void Create(Session& s) {
    s.info.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = FailFatally;
    s.errors.emit_message = OnMessage;
    s.info.client_data = &s;
    jpeg_create_decompress(&s.info);
    s.created = true;
}

void ReadHeader(Session& s, int32_t eighths) {
    jpeg_read_header(&s.info, TRUE);
    s.inImageData = true;
    RequirePlausibleSize(s.info.image_width, s.info.image_height);
    s.info.scale_num = static_cast<unsigned>(eighths);
    s.info.scale_denom = 8;
}

void Open(Session& s, std::span<const uint8_t> data, int32_t eighths) {
    s.dataBytes = data.size();
    Create(s);
    jpeg_mem_src(&s.info, data.data(), static_cast<unsigned long>(data.size()));
    ReadHeader(s, eighths);
}

bool IsCmyk(const jpeg_decompress_struct& info) {
    return info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
}

void CmykToRgba(const uint8_t* cmyk, uint8_t* rgba, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x) {
        const uint8_t* p = cmyk + x * 4;
        for (int c = 0; c < 3; ++c) {
            const unsigned ink = inverted ? p[c] : 255u - p[c];
            const unsigned key = inverted ? p[3] : 255u - p[3];
            rgba[x * 4 + c] = static_cast<uint8_t>((ink * key + 127) / 255);
        }
        rgba[x * 4 + 3] = 255;
    }
}

// Rows are decoded into a small batch that stays in cache and appended to the
// frame, whose memory is reserved but never zero-filled first. Data that ends
// early either fails or, where the caller accepts it, decodes to grey rows.
// Nothing here owns memory of its own: a fatal error jumps out past this frame.
constexpr JDIMENSION BatchRows = 16;

void ReadRgbaRows(Session& s, JDIMENSION width, JDIMENSION height) {
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    s.rowBatch.resize(rowBytes * BatchRows);
    std::array<JSAMPROW, BatchRows> rows{};
    for (JDIMENSION y = 0; y < BatchRows; ++y) {
        rows[y] = s.rowBatch.data() + y * rowBytes;
    }
    while (s.info.output_scanline < height) {
        const JDIMENSION read =
            jpeg_read_scanlines(&s.info, rows.data(), std::min(BatchRows, height - s.info.output_scanline));
        if (read == 0) {
            break;
        }
        s.bitmap.Pixels.insert(s.bitmap.Pixels.end(), s.rowBatch.data(), s.rowBatch.data() + read * rowBytes);
    }
}

void ReadCmykRows(Session& s, JDIMENSION width, JDIMENSION height) {
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    s.rowBatch.resize(rowBytes);
    JSAMPROW row = s.rowBatch.data();
    while (s.info.output_scanline < height) {
        if (jpeg_read_scanlines(&s.info, &row, 1) != 1) {
            break;
        }
        s.bitmap.Pixels.resize(s.bitmap.Pixels.size() + rowBytes);
        CmykToRgba(row, s.bitmap.Pixels.data() + s.bitmap.Pixels.size() - rowBytes, width, s.info.saw_Adobe_marker);
    }
}

// The fewest bytes of Huffman-coded data that can hold the declared image: each
// 8x8 block of a component takes at least one bit (its DC code, in the first scan
// that carries it), so the component with the fewest blocks sets the bound.
// Arithmetic coding can take less and is left to the size cap.
uint64_t FewestScanBytes(const jpeg_decompress_struct& info) {
    if (info.arith_code) {
        return 0;
    }
    uint64_t fewest = UINT64_MAX;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        fewest = std::min(fewest, uint64_t{component.width_in_blocks} * component.height_in_blocks);
    }
    return fewest / 8;
}

// A declared size that the file's bytes cannot hold is refused before the
// decoder and the frame take memory for it.
void RequireDataFor(const Session& s) {
    if (s.dataBytes && *s.dataBytes < FewestScanBytes(s.info)) {
        throw InvalidDataError("JPEG data too short for its declared size");
    }
}

// Runs the decode from the source already set. A fatal libjpeg error, or a
// warning that means damage, jumps back to the caller's setjmp instead.
bool DecodeOpened(Session* s) {
    RequireDataFor(*s);
    s->info.out_color_space = IsCmyk(s->info) ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&s->info);
    const JDIMENSION width = s->info.output_width, height = s->info.output_height;
    const size_t frameBytes = static_cast<size_t>(width) * height * 4;
    s->bitmap.Width = static_cast<int32_t>(width);
    s->bitmap.Height = static_cast<int32_t>(height);
    s->bitmap.Pixels = imaging::ReservedLargeBuffer<uint8_t>(frameBytes);
    if (frameBytes >= imaging::LargeFrameBytes) {
        s->faulting.emplace(s->bitmap.Pixels.data(), frameBytes);
    }
    if (s->info.out_color_space == JCS_CMYK) {
        ReadCmykRows(*s, width, height);
    } else {
        ReadRgbaRows(*s, width, height);
    }
    s->bitmap.Pixels.resize(frameBytes);
    s->faulting.reset();
    jpeg_finish_decompress(&s->info);  // reads to the end marker: damage after the last row shows too
    return true;
}

bool DecodeInto(Session* s, std::span<const uint8_t> data, int32_t eighths) {
    if (setjmp(s->jump) != 0) {
        return false;
    }
    Open(*s, data, eighths);
    return DecodeOpened(s);
}

// The orientation from the first EXIF segment among the markers libjpeg kept.
int32_t SavedExifOrientation(const jpeg_decompress_struct& info) {
    static constexpr uint8_t ExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length > sizeof ExifHeader &&
            std::memcmp(marker->data, ExifHeader, sizeof ExifHeader) == 0) {
            return TiffBlock({marker->data + sizeof ExifHeader, marker->data_length - sizeof ExifHeader}).Orientation();
        }
    }
    return 1;
}

bool DecodeChunksInto(Session* s, const JpegCodec::ChunkReader& read, int32_t eighths) {
    if (setjmp(s->jump) != 0) {
        return false;
    }
    Create(*s);
    UseChunks(*s, read);
    jpeg_save_markers(&s->info, JPEG_APP0 + 1, 0xFFFF);
    ReadHeader(*s, eighths);
    s->exifOrientation = SavedExifOrientation(s->info);  // the finish at the end forgets the markers
    return DecodeOpened(s);
}

bool ReadHeaderInto(Session* s, std::span<const uint8_t> data, int32_t eighths) {
    if (setjmp(s->jump) != 0) {
        return false;
    }
    Open(*s, data, eighths);
    jpeg_calc_output_dimensions(&s->info);
    return true;
}

ImageSize HeaderSize(std::span<const uint8_t> data, int32_t eighths) {
    auto session = std::make_unique<Session>();
    if (!ReadHeaderInto(session.get(), data, eighths)) {
        throw InvalidDataError(session->message);
    }
    return {static_cast<int32_t>(session->info.output_width), static_cast<int32_t>(session->info.output_height)};
}

void RequireEighths(int32_t eighths) {
    if (eighths < 1 || eighths > 8) {
        throw ArgumentError("JPEG scale outside 1/8..8/8");
    }
}

}  // namespace

ImageSize JpegCodec::ReadSize(std::span<const uint8_t> data) {
    return HeaderSize(data, 8);
}

ImageSize JpegCodec::ScaledSize(std::span<const uint8_t> data, int32_t eighths) {
    RequireEighths(eighths);
    return HeaderSize(data, eighths);
}

int32_t JpegCodec::NearestEighths(float scale) {
    if (!(scale > 0.0f)) {
        return 1;
    }
    return static_cast<int32_t>(std::clamp(std::floor(scale * 8.0f + 0.5f), 1.0f, 8.0f));
}

DecodedBitmap JpegCodec::Decode(std::span<const uint8_t> data, int32_t eighths, TruncatedJpeg truncated) {
    RequireEighths(eighths);
    auto session = std::make_unique<Session>();
    session->truncated = truncated;
    if (!DecodeInto(session.get(), data, eighths)) {
        throw InvalidDataError(session->message);
    }
    const auto exif = ExifReader::JpegExifBlock(data);
    return {std::move(session->bitmap), exif ? TiffBlock(*exif).Orientation() : 1};
}

DecodedBitmap JpegCodec::Decode(const ChunkReader& read, int32_t eighths, TruncatedJpeg truncated,
                                std::optional<uint64_t> totalBytes) {
    RequireEighths(eighths);
    auto session = std::make_unique<Session>();
    session->truncated = truncated;
    session->dataBytes = totalBytes;
    if (!DecodeChunksInto(session.get(), read, eighths)) {
        throw InvalidDataError(session->message);
    }
    return {std::move(session->bitmap), session->exifOrientation};
}

}  // namespace velmaro::imports
