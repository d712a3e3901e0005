/*
 * Compresses 32-bit pixel rows into an in-memory JPEG with libjpeg. EncodeXrgb owns the
 * compressor, the error state and the output buffer, and Encode does the work between creation and
 * destruction. When libjpeg fails during Encode, OnError stores the message and jumps back there,
 * Encode returns false, and EncodeXrgb cleans up before throwing.
 */
#include "core/print/JpegEncoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>

#include "base/Errors.h"

namespace velmaro::print {

namespace {

struct ErrorExit {
    // Has to stay the first member, because OnError casts libjpeg's pointer to it back to the
    // whole struct.
    jpeg_error_mgr Manager{};
    std::jmp_buf Jump{};
    char Message[JMSG_LENGTH_MAX]{};
};

void OnError(j_common_ptr info) {
    auto* error = reinterpret_cast<ErrorExit*>(info->err);
    info->err->format_message(info, error->Message);
    std::longjmp(error->Jump, 1);
}

// libjpeg's memory destination allocates with malloc; this frees it on every path.
struct MemoryDestination {
    unsigned char* Buffer = nullptr;
    unsigned long Size = 0;
    ~MemoryDestination() { std::free(Buffer); }
};

bool Encode(jpeg_compress_struct& info, ErrorExit& error, MemoryDestination& out, const uint8_t* pixels, int32_t width,
            int32_t height, int32_t stride, int32_t quality) {
    // The jump runs no destructors, so objects that need one live in the caller and not in this
    // function.
    if (setjmp(error.Jump) != 0) return false;
    jpeg_mem_dest(&info, &out.Buffer, &out.Size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 4;
    // 0xXXRRGGBB words lie in memory as B, G, R, X on little-endian machines.
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg takes non-const rows but only reads them; writing a row advances next_scanline,
        // which ends the loop.
        auto* row = const_cast<JSAMPROW>(pixels + static_cast<std::ptrdiff_t>(info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

std::vector<uint8_t> JpegEncoder::EncodeXrgb(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                                             int32_t quality) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the pixel layout assumes a little-endian machine");
    if (width <= 0 || height <= 0) throw ArgumentError("JPEG için boş görüntü");
    jpeg_compress_struct info{};
    ErrorExit error;
    info.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = OnError;
    jpeg_create_compress(&info);
    MemoryDestination out;
    const bool ok = Encode(info, error, out, pixels, width, height, stride, quality);
    // Runs on success and failure alike, before the throw below.
    jpeg_destroy_compress(&info);
    if (!ok) throw IoError(std::string("JPEG yazılamadı: ") + error.Message);
    // Copied because the buffer is freed when out goes away.
    return std::vector<uint8_t>(out.Buffer, out.Buffer + out.Size);
}

}  // namespace velmaro::print
