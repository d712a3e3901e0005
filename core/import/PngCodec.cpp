/*
 * Decodes PNG bytes held in memory to RGBA8 with libpng, whose functions are bound at run time.
 * Decode puts all state of one decode in a Session, and DecodeInto fills it: header, size check,
 * conversions, pixels, then the chunks behind them. libpng pulls its input through ReadBytes and
 * reports fatal errors through Fail, which stores the text in the Session and jumps back into
 * DecodeInto. Decode turns a failed result into an InvalidDataError with that text. The Session's
 * destructor frees the libpng structures on each way out.
 */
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
#include "platform/FeatureLibrary.h"

namespace velmaro::imports {

namespace {

// libpng's functions, bound when the first PNG file is decoded.
struct PngApi {
    decltype(&png_create_read_struct) CreateReadStruct = nullptr;
    decltype(&png_create_info_struct) CreateInfoStruct = nullptr;
    decltype(&png_destroy_read_struct) DestroyReadStruct = nullptr;
    decltype(&png_set_longjmp_fn) SetLongjmpFn = nullptr;
    decltype(&png_longjmp) Longjmp = nullptr;
    decltype(&png_error) Error = nullptr;
    decltype(&png_get_io_ptr) GetIoPtr = nullptr;
    decltype(&png_get_error_ptr) GetErrorPtr = nullptr;
    decltype(&png_set_read_fn) SetReadFn = nullptr;
    decltype(&png_read_info) ReadInfo = nullptr;
    decltype(&png_read_update_info) ReadUpdateInfo = nullptr;
    decltype(&png_read_image) ReadImage = nullptr;
    decltype(&png_read_end) ReadEnd = nullptr;
    decltype(&png_get_image_width) GetImageWidth = nullptr;
    decltype(&png_get_image_height) GetImageHeight = nullptr;
    decltype(&png_get_color_type) GetColorType = nullptr;
    decltype(&png_get_bit_depth) GetBitDepth = nullptr;
    decltype(&png_get_valid) GetValid = nullptr;
    decltype(&png_get_rowbytes) GetRowbytes = nullptr;
    decltype(&png_get_eXIf_1) GetExif = nullptr;
    decltype(&png_set_palette_to_rgb) SetPaletteToRgb = nullptr;
    decltype(&png_set_expand_gray_1_2_4_to_8) SetExpandGray = nullptr;
    decltype(&png_set_tRNS_to_alpha) SetTrnsToAlpha = nullptr;
    decltype(&png_set_scale_16) SetScale16 = nullptr;
    decltype(&png_set_gray_to_rgb) SetGrayToRgb = nullptr;
    decltype(&png_set_filler) SetFiller = nullptr;
    decltype(&png_set_interlace_handling) SetInterlaceHandling = nullptr;

    static const PngApi& Get() {
        // The function-local static is filled once, even when several threads decode their first
        // PNG together; later calls only return the finished table.
        static const PngApi api = [] {
            const platform::FeatureLibrary library("PNG", VELMARO_PNG_LIBRARY);
            PngApi bound;
            library.Bind("png_create_read_struct", bound.CreateReadStruct);
            library.Bind("png_create_info_struct", bound.CreateInfoStruct);
            library.Bind("png_destroy_read_struct", bound.DestroyReadStruct);
            library.Bind("png_set_longjmp_fn", bound.SetLongjmpFn);
            library.Bind("png_longjmp", bound.Longjmp);
            library.Bind("png_error", bound.Error);
            library.Bind("png_get_io_ptr", bound.GetIoPtr);
            library.Bind("png_get_error_ptr", bound.GetErrorPtr);
            library.Bind("png_set_read_fn", bound.SetReadFn);
            library.Bind("png_read_info", bound.ReadInfo);
            library.Bind("png_read_update_info", bound.ReadUpdateInfo);
            library.Bind("png_read_image", bound.ReadImage);
            library.Bind("png_read_end", bound.ReadEnd);
            library.Bind("png_get_image_width", bound.GetImageWidth);
            library.Bind("png_get_image_height", bound.GetImageHeight);
            library.Bind("png_get_color_type", bound.GetColorType);
            library.Bind("png_get_bit_depth", bound.GetBitDepth);
            library.Bind("png_get_valid", bound.GetValid);
            library.Bind("png_get_rowbytes", bound.GetRowbytes);
            library.Bind("png_get_eXIf_1", bound.GetExif);
            library.Bind("png_set_palette_to_rgb", bound.SetPaletteToRgb);
            library.Bind("png_set_expand_gray_1_2_4_to_8", bound.SetExpandGray);
            library.Bind("png_set_tRNS_to_alpha", bound.SetTrnsToAlpha);
            library.Bind("png_set_scale_16", bound.SetScale16);
            library.Bind("png_set_gray_to_rgb", bound.SetGrayToRgb);
            library.Bind("png_set_filler", bound.SetFiller);
            library.Bind("png_set_interlace_handling", bound.SetInterlaceHandling);
            return bound;
        }();
        return api;
    }
};

// libpng reports fatal errors by jumping back to the function that called it;
// everything that lives across the jump is reached through a pointer.
struct Session {
    // Stays null until DecodeInto creates it, and the destructor relies on that to know whether
    // there is anything to free.
    png_structp png = nullptr;
    png_infop info = nullptr;
    // A borrowed view of the caller's bytes, which must outlive the session.
    std::span<const uint8_t> data;
    // Never exceeds data.size(), because ReadBytes checks before it advances.
    size_t position = 0;
    std::string message;
    // Decides whether a fatal error loses the picture or is tolerated.
    bool pixelsComplete = false;
    int32_t orientation = 1;
    imaging::Bitmap bitmap;
    // One pointer per row into bitmap.Pixels, as png_read_image wants them; they hold only while
    // that buffer stays in place.
    std::vector<png_bytep> rows;

    ~Session() {
        // info may still be null here when its creation failed; libpng accepts that.
        if (png != nullptr) PngApi::Get().DestroyReadStruct(&png, &info, nullptr);
    }
};

void ReadBytes(png_structp png, png_bytep out, size_t length) {
    auto* s = static_cast<Session*>(PngApi::Get().GetIoPtr(png));
    // Comparing the remaining bytes with length avoids the sum position + length, which could wrap
    // around.
    if (s->data.size() - s->position < length) {
        // Does not return: png_error calls Fail, which jumps away, so the copy below is not
        // reached with too few bytes.
        PngApi::Get().Error(png, "unexpected end of file");
    }
    std::memcpy(out, s->data.data() + s->position, length);
    s->position += length;
}

// libpng requires that an error handler does not return. The text is copied into the Session
// first, because the jump abandons the libpng calls in progress.
void Fail(png_structp png, png_const_charp message) {
    auto* s = static_cast<Session*>(PngApi::Get().GetErrorPtr(png));
    s->message = message;
    PngApi::Get().Longjmp(png, 1);
}

// An empty handler drops warnings; without one libpng would print them to stderr.
void Warn(png_structp, png_const_charp) {}

// Runs before and after the pixels are read, since the eXIf chunk may stand on either side of
// them. Without a chunk the orientation keeps its earlier value, 1 at the start.
void ReadOrientation(Session* s) {
    const PngApi& api = PngApi::Get();
    png_uint_32 length = 0;
    png_bytep exif = nullptr;
    if (api.GetExif(s->png, s->info, &length, &exif) == 0 || exif == nullptr) {
        return;
    }
    std::span<const uint8_t> block(exif, length);
    // Some blocks carry the JPEG-style "Exif" prefix of six bytes before the TIFF header;
    // TiffBlock is given what follows it.
    if (block.size() >= 6 && std::memcmp(block.data(), "Exif\0\0", 6) == 0) {
        block = block.subspan(6);
    }
    s->orientation = TiffBlock(block).Orientation();
}

// Requests the conversions that bring each PNG colour type to four bytes per pixel. It has to run
// after the header is read and before the first row. An 8-bit grey picture without tRNS, for
// example, goes from 1 byte to 3 by grey-to-RGB and to 4 by the filler.
void ChooseRgba8(Session* s) {
    const PngApi& api = PngApi::Get();
    png_structp png = s->png;
    png_infop info = s->info;
    const int colorType = api.GetColorType(png, info);
    const int bitDepth = api.GetBitDepth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        api.SetPaletteToRgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        api.SetExpandGray(png);
    }
    if (api.GetValid(png, info, PNG_INFO_tRNS) != 0) {
        api.SetTrnsToAlpha(png);
    }
    if (bitDepth == 16) {
        // Scales instead of dropping the low byte: 0x00FF becomes 1, not 0.
        api.SetScale16(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        api.SetGrayToRgb(png);
    }
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0) {
        // Adds opaque alpha. Where tRNS has already produced an alpha channel, libpng adds no
        // filler, so requesting both is harmless.
        api.SetFiller(png, 0xFF, PNG_FILLER_AFTER);
    }
    // The returned pass count is not needed, because png_read_image runs the interlace passes
    // itself.
    api.SetInterlaceHandling(png);
    // Makes the info structure describe the converted rows; the row size check in DecodeInto
    // depends on it.
    api.ReadUpdateInfo(png, info);
}

// Returns false after a fatal libpng error before the pixels were complete.
bool DecodeInto(Session* s) {
    const PngApi& api = PngApi::Get();
    // The Session is handed over as the error pointer, which is how Fail finds it again. libpng
    // returns null when the header's version does not suit the loaded library.
    s->png = api.CreateReadStruct(PNG_LIBPNG_VER_STRING, s, Fail, Warn);
    if (s->png == nullptr) {
        s->message = "libpng could not start";
        return false;
    }
    s->info = api.CreateInfoStruct(s->png);
    if (s->info == nullptr) {
        s->message = "libpng could not start";
        return false;
    }
    // The first pass returns 0 and goes on; a jump from Fail arrives here again with 1. The jump
    // is valid only while this function is running, so the libpng calls that may fail stand below
    // it.
    if (setjmp(*api.SetLongjmpFn(s->png, std::longjmp, sizeof(std::jmp_buf))) != 0) {
        // Damage after the image data (a broken trailing chunk) keeps the pixels.
        return s->pixelsComplete;
    }
    api.SetReadFn(s->png, s, ReadBytes);
    api.ReadInfo(s->png, s->info);
    const png_uint_32 width = api.GetImageWidth(s->png, s->info);
    const png_uint_32 height = api.GetImageHeight(s->png, s->info);
    // Checked before the pixel buffer is allocated, since the sizes come straight from the file's
    // header.
    RequirePlausibleSize(width, height);
    ChooseRgba8(s);
    // The row pointers below are spaced width * 4 bytes apart, so a longer converted row would
    // write past its own row.
    if (api.GetRowbytes(s->png, s->info) != static_cast<size_t>(width) * 4) {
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
    api.ReadImage(s->png, s->rows.data());
    // Set between the two reads, so that an error in ReadEnd still counts as a decoded picture.
    s->pixelsComplete = true;
    api.ReadEnd(s->png, s->info);  // an eXIf chunk may follow the image data
    ReadOrientation(s);
    return true;
}

}  // namespace

DecodedBitmap PngCodec::Decode(std::span<const uint8_t> data) {
    // The Session lives on the heap and is reached by pointer, so its contents keep their values
    // across the jump, unlike locals changed after setjmp.
    auto session = std::make_unique<Session>();
    session->data = data;
    if (!DecodeInto(session.get())) {
        throw InvalidDataError(session->message);
    }
    return {std::move(session->bitmap), session->orientation};
}

}  // namespace velmaro::imports
