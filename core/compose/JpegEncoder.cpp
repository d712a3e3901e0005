/*
 * Encodes an RGBA bitmap to JPEG bytes in memory and turns libjpeg's fatal errors into an
 * exception. Encode checks the bitmap, owns the Compressor and passes it to Run; a fatal error
 * goes through OnError back into Run, which returns false, and only then does Encode throw.
 */
#include "core/compose/JpegEncoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "base/Errors.h"

namespace velmaro::compose {

namespace {

struct ErrorJump {
    // Must stay the first member: OnError casts the manager's address back to the whole ErrorJump.
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

// libjpeg requires that error_exit does not return, hence the jump.
void OnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

// Owns what libjpeg allocates, also when it leaves by the long jump.
struct Compressor {
    jpeg_compress_struct info{};
    ErrorJump error;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;

    ~Compressor() {
        jpeg_destroy_compress(&info);
        std::free(buffer);
    }
};

// The Compressor lives in the caller, so it is still destroyed after a jump. Locals here must not
// need destructors, since longjmp would skip them.
bool Run(Compressor& c, const imaging::Bitmap& bitmap, int32_t dpi, int32_t quality) {
    c.info.err = jpeg_std_error(&c.error.manager);
    c.error.manager.error_exit = OnError;
    // Set before jpeg_create_compress, because that call can already report an error.
    if (setjmp(c.error.jump) != 0) return false;
    jpeg_create_compress(&c.info);
    jpeg_mem_dest(&c.info, &c.buffer, &c.size);
    c.info.image_width = static_cast<JDIMENSION>(bitmap.Width);
    c.info.image_height = static_cast<JDIMENSION>(bitmap.Height);
    c.info.input_components = 4;
    c.info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&c.info);
    jpeg_set_quality(&c.info, std::clamp(quality, 1, 100), TRUE);
    c.info.write_JFIF_header = TRUE;
    // Density is set after jpeg_set_defaults, which would reset it.
    c.info.density_unit = 1;  // dots per inch
    const auto density = static_cast<UINT16>(std::clamp(dpi, 1, 65535));
    c.info.X_density = density;
    c.info.Y_density = density;
    jpeg_start_compress(&c.info, TRUE);
    const size_t stride = static_cast<size_t>(bitmap.Width) * 4;
    while (c.info.next_scanline < c.info.image_height) {
        auto* row = const_cast<JSAMPLE*>(bitmap.Pixels.data() + c.info.next_scanline * stride);
        jpeg_write_scanlines(&c.info, &row, 1);
    }
    jpeg_finish_compress(&c.info);
    return true;
}

}  // namespace

std::vector<uint8_t> JpegEncoder::Encode(const imaging::Bitmap& bitmap, int32_t dpi, int32_t quality) {
    if (bitmap.Width <= 0 || bitmap.Height <= 0 ||
        bitmap.Pixels.size() < static_cast<size_t>(bitmap.Width) * static_cast<size_t>(bitmap.Height) * 4) {
        throw ArgumentError("JPEG için geçersiz resim");
    }
    Compressor c;
    if (!Run(c, bitmap, dpi, quality)) throw InvalidOperationError("JPEG kodlanamadı");
    // Buffer and size are final only after jpeg_finish_compress; the bytes are copied before the
    // destructor frees them.
    return std::vector<uint8_t>(c.buffer, c.buffer + c.size);
}

}  // namespace velmaro::compose
