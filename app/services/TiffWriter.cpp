/*
 * Writes a raster to disk as a TIFF made of a fixed 180-byte header followed by the RGB rows.
 * Write checks its arguments, brings the pixels into RGBA order if needed, and then streams the
 * header and one row at a time through the atomic writer. Header uses fixed offsets, so its
 * entries and the values behind them must keep their number and order.
 */
#include "app/services/TiffWriter.h"

#include <limits>
#include <string>

#include "archive/AtomicFile.h"
#include "base/Errors.h"

namespace velmaro::app {
namespace {

enum FieldType : uint16_t { Short = 3, Long = 4, Rational = 5 };

// The offsets follow from the layout: 8 bytes of file header, 2 for the entry count, 12 entries of
// 12 bytes and 4 for the next-directory link make 158. Three 16-bit sample sizes take 6 bytes,
// giving 164, and each resolution takes 8, giving 172 and then the 180 of HeaderSize. Adding an
// entry moves all of them by 12.
constexpr uint32_t BitsPerSampleOffset = 158;
constexpr uint32_t XResolutionOffset = 164;
constexpr uint32_t YResolutionOffset = 172;

void Put16(std::string& out, uint16_t value) {
    // Low byte first, built by shifts, so the file is the same whatever the byte order of the
    // machine.
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void Put32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// One directory entry; a single SHORT sits in the first two bytes of the value.
void PutEntry(std::string& out, uint16_t tag, FieldType type, uint32_t count, uint32_t value) {
    Put16(out, tag);
    Put16(out, type);
    Put32(out, count);
    if (type == Short && count == 1) {
        Put16(out, static_cast<uint16_t>(value));
        Put16(out, 0);
    } else {
        Put32(out, value);
    }
}

}  // namespace

std::string TiffWriter::Header(uint32_t width, uint32_t height, uint32_t dpi) {
    // The product must fit in 32 bits or it wraps; Write makes sure of that before it calls this.
    const uint32_t pixelBytes = width * height * 3;
    std::string out = "II";
    Put16(out, 42);
    Put32(out, 8);
    Put16(out, 12);
    PutEntry(out, 256, Long, 1, width);                  // ImageWidth
    PutEntry(out, 257, Long, 1, height);                 // ImageLength
    PutEntry(out, 258, Short, 3, BitsPerSampleOffset);   // BitsPerSample
    PutEntry(out, 259, Short, 1, 1);                     // Compression: none
    PutEntry(out, 262, Short, 1, 2);                     // PhotometricInterpretation: RGB
    PutEntry(out, 273, Long, 1, HeaderSize);             // StripOffsets
    PutEntry(out, 277, Short, 1, 3);                     // SamplesPerPixel
    PutEntry(out, 278, Long, 1, height);                 // RowsPerStrip
    PutEntry(out, 279, Long, 1, pixelBytes);             // StripByteCounts
    PutEntry(out, 282, Rational, 1, XResolutionOffset);  // XResolution
    PutEntry(out, 283, Rational, 1, YResolutionOffset);  // YResolution
    PutEntry(out, 296, Short, 1, 2);                     // ResolutionUnit: inch
    Put32(out, 0);                                       // no further directory
    for (int i = 0; i < 3; ++i)
        Put16(out, 8);
    // Horizontal, then vertical resolution, each a fraction of two 32-bit numbers: 300 dpi is
    // stored as 300/1.
    for (int i = 0; i < 2; ++i) {
        Put32(out, dpi);
        Put32(out, 1);
    }
    return out;
}

void TiffWriter::Write(const std::filesystem::path& path, const RasterView& raster, int32_t dpi) {
    if (dpi <= 0) throw ArgumentError("TIFF çözünürlüğü pozitif olmalı: " + std::to_string(dpi));
    if (raster.Width <= 0 || raster.Height <= 0) throw ArgumentError("TIFF için boş bitmap");
    // One strip holds every pixel and its byte count is a 32-bit field.
    if (static_cast<uint64_t>(raster.Width) * static_cast<uint64_t>(raster.Height) * 3 >
        std::numeric_limits<uint32_t>::max() - HeaderSize) {
        throw ArgumentError("bitmap tek şeritli TIFF için fazla büyük");
    }
    // Declared outside the branch because rgba only points at its pixels, which must live until
    // the last row is written. Input already in RGBA order is read in place without a copy.
    imaging::Bitmap converted;
    RasterView rgba = raster;
    if (raster.Layout != PixelLayout::Rgba8888) {
        converted = RasterConvert::ToStoredRgba(raster);
        rgba = RasterView::Of(converted);
    }
    // For input read in place this is the only check that the buffer covers the rows, and it runs
    // before the file is begun.
    RasterConvert::CheckCovers(rgba, 4);
    const auto width = static_cast<uint32_t>(rgba.Width);
    const auto height = static_cast<uint32_t>(rgba.Height);
    archive::AtomicFile::Write(path, [&](archive::AtomicFile::Stream& stream) {
        stream.Write(Header(width, height, static_cast<uint32_t>(dpi)));
        std::string row(static_cast<std::size_t>(width) * 3, '\0');
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* pixel =
                rgba.Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba.Stride);
            // The source moves 4 bytes per pixel and the target 3, which leaves alpha out.
            // Premultiplied colours are written as stored.
            for (uint32_t x = 0; x < width; ++x, pixel += 4) {
                row[x * 3] = static_cast<char>(pixel[0]);
                row[x * 3 + 1] = static_cast<char>(pixel[1]);
                row[x * 3 + 2] = static_cast<char>(pixel[2]);
            }
            stream.Write(row);
        }
    });
}

}  // namespace velmaro::app
