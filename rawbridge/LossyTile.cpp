#include "rawbridge/LossyTile.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>  // the warning codes, after jpeglib.h

namespace velmaro::rawbridge {
namespace {

constexpr long MaxMemoryBytes = 256L << 20;

// libjpeg reports errors through callbacks that must not return; the jump lands
// in the one function that owns the decompressor.
struct Decoder {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    bool inImageData = false;
    std::vector<JSAMPLE> row;

    ~Decoder() { jpeg_destroy_decompress(&info); }  // also right when it was never created
};

void Fail(j_common_ptr info) {
    std::longjmp(static_cast<Decoder*>(info->client_data)->jump, 1);
}

// The warnings that mean the pixels were not all decoded from the data.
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

void OnMessage(j_common_ptr info, int level) {
    if (level < 0 && MeansMadeUpPixels(info->err->msg_code, static_cast<Decoder*>(info->client_data)->inImageData)) {
        Fail(info);
    }
}

// Nothing here owns memory of its own: a failure jumps out past this frame.
bool Decode(Decoder* d, std::span<const uint8_t> tile, uint32_t maxWidth, uint32_t maxHeight) {
    if (setjmp(d->jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&d->info);
    d->info.mem->max_memory_to_use = MaxMemoryBytes;  // beyond it a fatal error, never a huge allocation
    jpeg_mem_src(&d->info, tile.data(), static_cast<unsigned long>(tile.size()));
    jpeg_read_header(&d->info, TRUE);
    if (d->info.image_width > maxWidth || d->info.image_height > maxHeight) {
        return false;
    }
    d->inImageData = true;
    jpeg_start_decompress(&d->info);
    d->row.resize(static_cast<size_t>(d->info.output_width) * static_cast<size_t>(d->info.output_components));
    JSAMPROW row = d->row.data();
    while (d->info.output_scanline < d->info.output_height) {
        jpeg_read_scanlines(&d->info, &row, 1);
    }
    jpeg_finish_decompress(&d->info);  // reads to the end marker: damage after the last row shows too
    return true;
}

}  // namespace

bool LossyTileDecodes(std::span<const uint8_t> tile, uint32_t maxWidth, uint32_t maxHeight) {
    if (tile.empty()) {
        return false;
    }
    Decoder decoder;
    decoder.info.err = jpeg_std_error(&decoder.errors);
    decoder.errors.error_exit = Fail;
    decoder.errors.emit_message = OnMessage;
    decoder.info.client_data = &decoder;
    return Decode(&decoder, tile, maxWidth, maxHeight);
}

}  // namespace velmaro::rawbridge
