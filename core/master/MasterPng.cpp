#include "core/master/MasterPng.h"

#include <csetjmp>
#include <span>
#include <string_view>

#include <png.h>

#include "base/Errors.h"
#include "base/WholeFile.h"
#include "core/imaging/LargeBuffer.h"
#include "core/imaging/Par.h"
#include "core/import/PngCodec.h"
#include "platform/Digest.h"

namespace velmaro::master {

namespace {

using imaging::Rgb;

// Straight RGBA8 rows; a transparent pixel keeps no colour.
std::vector<uint8_t> PackRgba(const imaging::MasterImage& master) {
    const Rgb& rgb = master.Rgb;
    const size_t count = static_cast<size_t>(rgb.Width) * static_cast<size_t>(rgb.Height);
    std::vector<uint8_t> bytes = imaging::LargeBuffer<uint8_t>(count * 4);
    imaging::Par::Rows(rgb.Height, [&](int32_t from, int32_t to) {
        for (size_t i = static_cast<size_t>(from) * rgb.Width; i < static_cast<size_t>(to) * rgb.Width; ++i) {
            const uint8_t a = Rgb::B8(master.Alpha[i]);
            uint8_t* p = &bytes[i * 4];
            p[0] = a == 0 ? 0 : Rgb::B8(rgb.R[i]);
            p[1] = a == 0 ? 0 : Rgb::B8(rgb.G[i]);
            p[2] = a == 0 ? 0 : Rgb::B8(rgb.B[i]);
            p[3] = a;
        }
    });
    return bytes;
}

// libpng leaves by a long jump on fatal errors; everything that must survive it
// lives here and is cleaned up by the destructor.
struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> out;

    ~Writer() { png_destroy_write_struct(&png, &info); }
};

void Append(png_structp png, png_bytep data, size_t length) {
    auto* writer = static_cast<Writer*>(png_get_io_ptr(png));
    writer->out.insert(writer->out.end(), data, data + length);
}

void Flush(png_structp) {}

void Fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void Ignore(png_structp, png_const_charp) {}

bool EncodeInto(Writer& w, std::span<const uint8_t> rgba, int32_t width, int32_t height) {
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
    if (w.png == nullptr) return false;
    w.info = png_create_info_struct(w.png);
    if (w.info == nullptr) return false;
    if (setjmp(png_jmpbuf(w.png)) != 0) return false;
    png_set_write_fn(w.png, &w, Append, Flush);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(w.png, w.info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(w.png, 3);
    png_write_info(w.png, w.info);
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int32_t y = 0; y < height; ++y) {
        png_write_row(w.png, rgba.data() + static_cast<size_t>(y) * stride);
    }
    png_write_end(w.png, w.info);
    return true;
}

}  // namespace

std::vector<uint8_t> MasterPng::Encode(const imaging::MasterImage& master) {
    const std::vector<uint8_t> rgba = PackRgba(master);
    Writer writer;
    if (master.Rgb.Width <= 0 || master.Rgb.Height <= 0 ||
        !EncodeInto(writer, rgba, master.Rgb.Width, master.Rgb.Height)) {
        throw InvalidOperationError("PNG kodlanamadı");
    }
    return std::move(writer.out);
}

std::string MasterPng::Save(const imaging::MasterImage& master, const std::filesystem::path& path) {
    const std::vector<uint8_t> bytes = Encode(master);
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    WholeFile::Write(path, view);
    return platform::Digest::Sha256Hex(std::span<const uint8_t>(bytes));
}

imaging::MasterImage MasterPng::Load(const std::filesystem::path& path) {
    const std::string failure = "PNG okunamadı: " + path.string();
    const std::optional<std::string> bytes = WholeFile::TryRead(path);
    if (!bytes) throw InvalidDataError(failure);
    imaging::Bitmap bitmap;
    try {
        bitmap =
            import::PngCodec::Decode(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size())).Image;
    } catch (const Error&) {
        throw InvalidDataError(failure);
    }
    Rgb rgb(bitmap.Width, bitmap.Height);
    imaging::Plane alpha = imaging::LargeBuffer<float>(rgb.R.size());
    imaging::Par::Rows(rgb.Height, [&](int32_t from, int32_t to) {
        for (size_t i = static_cast<size_t>(from) * rgb.Width; i < static_cast<size_t>(to) * rgb.Width; ++i) {
            const uint8_t* p = &bitmap.Pixels[i * 4];
            rgb.R[i] = static_cast<float>(p[0]) / 255.0f;
            rgb.G[i] = static_cast<float>(p[1]) / 255.0f;
            rgb.B[i] = static_cast<float>(p[2]) / 255.0f;
            alpha[i] = static_cast<float>(p[3]) / 255.0f;
        }
    });
    return imaging::MasterImage(std::move(rgb), std::move(alpha));
}

}  // namespace velmaro::master
