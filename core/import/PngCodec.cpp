#include "core/import/PngCodec.h"

#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

#include "base/Errors.h"
#include "core/imaging/LargeBuffer.h"
#include "core/import/DecodeLimits.h"
#include "core/import/TiffBlock.h"

namespace velmaro::import {

namespace {

// libpng reports fatal errors by jumping back to the function that called it;
// everything that lives across the jump is reached through a pointer.
struct Session {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::span<const uint8_t> data;
    size_t position = 0;
    std::string message;
    bool pixelsComplete = false;
    int32_t orientation = 1;
    imaging::Bitmap bitmap;
    std::vector<png_bytep> rows;

    ~Session() { png_destroy_read_struct(&png, &info, nullptr); }
};

void ReadBytes(png_structp png, png_bytep out, size_t length) {
    auto* s = static_cast<Session*>(png_get_io_ptr(png));
    if (s->data.size() - s->position < length) {
        png_error(png, "unexpected end of file");
    }
    std::memcpy(out, s->data.data() + s->position, length);
    s->position += length;
}

void Fail(png_structp png, png_const_charp message) {
    auto* s = static_cast<Session*>(png_get_error_ptr(png));
    s->message = message;
    png_longjmp(png, 1);
}

void Warn(png_structp, png_const_charp) {}

void ReadOrientation(Session* s) {
    png_uint_32 length = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(s->png, s->info, &length, &exif) == 0 || exif == nullptr) {
        return;
    }
    std::span<const uint8_t> block(exif, length);
    if (block.size() >= 6 && std::memcmp(block.data(), "Exif\0\0", 6) == 0) {
        block = block.subspan(6);
    }
    s->orientation = TiffBlock(block).Orientation();
}

void ChooseRgba8(Session* s) {
    png_structp png = s->png;
    png_infop info = s->info;
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        png_set_tRNS_to_alpha(png);
    }
    if (bitDepth == 16) {
        png_set_scale_16(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

// Returns false after a fatal libpng error before the pixels were complete.
bool DecodeInto(Session* s) {
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, Fail, Warn);
    if (s->png == nullptr) {
        s->message = "libpng could not start";
        return false;
    }
    s->info = png_create_info_struct(s->png);
    if (s->info == nullptr) {
        s->message = "libpng could not start";
        return false;
    }
    if (setjmp(png_jmpbuf(s->png)) != 0) {
        // Damage after the image data (a broken trailing chunk) keeps the pixels.
        return s->pixelsComplete;
    }
    png_set_read_fn(s->png, s, ReadBytes);
    png_read_info(s->png, s->info);
    const png_uint_32 width = png_get_image_width(s->png, s->info);
    const png_uint_32 height = png_get_image_height(s->png, s->info);
    RequirePlausibleSize(width, height);
    ChooseRgba8(s);
    if (png_get_rowbytes(s->png, s->info) != static_cast<size_t>(width) * 4) {
        s->message = "unexpected PNG row layout";
        return false;
    }
    s->bitmap.Width = static_cast<int32_t>(width);
    s->bitmap.Height = static_cast<int32_t>(height);
    s->bitmap.Pixels = imaging::LargeBuffer<uint8_t>(static_cast<size_t>(width) * height * 4);
    s->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        s->rows[y] = s->bitmap.Pixels.data() + static_cast<size_t>(y) * width * 4;
    }
    ReadOrientation(s);
    png_read_image(s->png, s->rows.data());
    s->pixelsComplete = true;
    png_read_end(s->png, s->info);  // an eXIf chunk may follow the image data
    ReadOrientation(s);
    return true;
}

}  // namespace

DecodedBitmap PngCodec::Decode(std::span<const uint8_t> data) {
    auto session = std::make_unique<Session>();
    session->data = data;
    if (!DecodeInto(session.get())) {
        throw InvalidDataError(session->message);
    }
    return {std::move(session->bitmap), session->orientation};
}

}  // namespace velmaro::import
