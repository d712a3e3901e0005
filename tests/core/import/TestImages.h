/*
 * Builds encoded image bytes and files from small known pictures, so that a decoder's result can
 * be compared with pixels whose values are known. An RGBA Bitmap, such as the four-colour one from
 * Quadrants, goes to the JPEG, PNG or TIFF encoder, while the BMP encoder carries its own picture.
 * ExifBlock produces a bare TIFF structure that goes into a PNG as it is and into a JPEG segment
 * after ExifSegmentPayload has prefixed it. The patch functions alter the declared size in
 * finished bytes and leave the compressed data as it was.
 */
#pragma once

// Writers for small test images: JPEG and PNG through the same libraries the
// importer decodes with, TIFF through libtiff, BMP by hand, and EXIF blocks.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "core/imaging/Bitmap.h"
#include "fixtures/JpegWriter.h"

namespace velmaro::testing {

using Bytes = std::vector<uint8_t>;

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Reads through the stream buffer, so whitespace bytes are kept; a file that can't be opened
// yields an empty vector.
inline Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

using Colour = std::array<uint8_t, 3>;
constexpr Colour Red{255, 0, 0}, Green{0, 255, 0}, Blue{0, 0, 255}, White{255, 255, 255};

// Four solid quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
inline imaging::Bitmap Quadrants(int32_t w, int32_t h) {
    imaging::Bitmap bitmap{w, h, Bytes(static_cast<size_t>(w) * h * 4)};
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // Halves round down: with w = 3, column 0 is left and columns 1 and 2 are right. Four
            // different corners make every flip and quarter turn distinguishable.
            const Colour& c = y < h / 2 ? (x < w / 2 ? Red : Green) : (x < w / 2 ? Blue : White);
            uint8_t* p = &bitmap.Pixels[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
        }
    }
    return bitmap;
}

// A bottom-up 24-bit BMP, a top-down 32-bit one and an 8-bit paletted one of the same 3 x 2 picture.
inline Bytes EncodeBmp(int bits, bool topDown) {
    const int w = 3, h = 2;
    const Colour pixels[2][3] = {{Red, Green, Blue}, {White, Red, Blue}};
    // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits take 9 bytes and are stored
    // in 12, while 3 pixels of 8 bits are stored in 4.
    const int stride = (w * bits + 31) / 32 * 4;
    const int paletteSize = bits == 8 ? 4 * 4 : 0;
    const int offset = 14 + 40 + paletteSize;
    Bytes b(static_cast<size_t>(offset + stride * h), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, static_cast<uint32_t>(offset));
    put32(14, 40);
    put32(18, w);
    put32(22, static_cast<uint32_t>(topDown ? -h : h));
    b[26] = 1;
    b[28] = static_cast<uint8_t>(bits);
    const Colour palette[4] = {Red, Green, Blue, White};
    if (bits == 8) {
        // A colour count of 0 would mean 256 entries, but only four fit before the pixel offset of
        // 70.
        put32(46, 4);
        for (int i = 0; i < 4; ++i) {
            b[54 + i * 4] = palette[i][2], b[54 + i * 4 + 1] = palette[i][1], b[54 + i * 4 + 2] = palette[i][0];
        }
    }
    for (int y = 0; y < h; ++y) {
        // Bottom-up files hold the last row first, so picture row 0 goes to stored row 1.
        const int stored = topDown ? y : h - 1 - y;
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &b[static_cast<size_t>(offset + stored * stride + x * bits / 8)];
            const Colour& c = pixels[y][x];
            // The palette holds each colour used in the picture, so the search ends on an index
            // from 0 to 3.
            if (bits == 8) {
                *p = static_cast<uint8_t>(std::find(palette, palette + 4, c) - palette);
            } else {
                p[0] = c[2], p[1] = c[1], p[2] = c[0];
            }
        }
    }
    return b;
}

// A TIFF-structured EXIF block with an optional orientation and capture time.
struct ExifFields {
    bool BigEndian = false;
    int Orientation = 0;  // 0: no tag
    std::optional<std::string> DateTimeOriginal;
    std::optional<std::string> SubSecTimeOriginal;
};

// Appends integers in the byte order fixed at construction. U32 splits into two U16 calls, so 8
// becomes 08 00 00 00 or, in big-endian order, 00 00 00 08.
class ExifBlockWriter {
public:
    explicit ExifBlockWriter(bool bigEndian) : big_(bigEndian) {}
    void U16(uint32_t v) {
        if (big_) {
            bytes_.push_back(static_cast<uint8_t>(v >> 8)), bytes_.push_back(static_cast<uint8_t>(v));
        } else {
            bytes_.push_back(static_cast<uint8_t>(v)), bytes_.push_back(static_cast<uint8_t>(v >> 8));
        }
    }
    void U32(uint32_t v) {
        if (big_) {
            U16(v >> 16), U16(v & 0xFFFF);
        } else {
            U16(v & 0xFFFF), U16(v >> 16);
        }
    }
    Bytes bytes_;

private:
    bool big_;
};

// Lays out the header, the first directory, then the Exif directory and its longer texts. Offsets
// are computed ahead of the bytes they point to, so a change in entry count or order has to be
// made in the arithmetic as well.
inline Bytes ExifBlock(const ExifFields& f) {
    ExifBlockWriter w(f.BigEndian);
    w.bytes_ = {static_cast<uint8_t>(f.BigEndian ? 'M' : 'I'), static_cast<uint8_t>(f.BigEndian ? 'M' : 'I')};
    w.U16(42);
    w.U32(8);
    const bool hasExif = f.DateTimeOriginal || f.SubSecTimeOriginal;
    const uint32_t ifd0Count = (f.Orientation ? 1 : 0) + (hasExif ? 1 : 0);
    // 8 header bytes, a 2-byte count, 12 bytes per entry and a 4-byte link: 26 with one entry, 38
    // with two.
    const uint32_t exifOffset = 8 + 2 + ifd0Count * 12 + 4;
    w.U16(ifd0Count);
    if (f.Orientation) {
        // A 16-bit value sits in the first half of the 4-byte field, hence the trailing zero; a
        // single U32 would misplace it in big-endian blocks.
        w.U16(274), w.U16(3), w.U32(1), w.U16(static_cast<uint32_t>(f.Orientation)), w.U16(0);
    }
    if (hasExif) {
        w.U16(34665), w.U16(4), w.U32(1), w.U32(exifOffset);
    }
    w.U32(0);
    if (!hasExif) {
        return w.bytes_;
    }
    std::vector<std::pair<uint16_t, std::string>> texts;
    // The closing NUL counts towards the length, and tags go in ascending order as TIFF requires.
    if (f.DateTimeOriginal) texts.emplace_back(36867, *f.DateTimeOriginal + '\0');
    if (f.SubSecTimeOriginal) texts.emplace_back(37521, *f.SubSecTimeOriginal + '\0');
    uint32_t dataOffset = exifOffset + 2 + static_cast<uint32_t>(texts.size()) * 12 + 4;
    w.U16(static_cast<uint32_t>(texts.size()));
    Bytes data;
    for (const auto& [tag, text] : texts) {
        w.U16(tag), w.U16(2), w.U32(static_cast<uint32_t>(text.size()));
        // Up to four bytes are stored in the entry itself: "123" with its NUL fits, while "1234"
        // moves to the data area.
        if (text.size() <= 4) {
            for (size_t i = 0; i < 4; ++i)
                w.bytes_.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
        } else {
            w.U32(dataOffset + static_cast<uint32_t>(data.size()));
            data.insert(data.end(), text.begin(), text.end());
        }
    }
    w.U32(0);
    // dataOffset assumes that the texts start right after the directory's closing link.
    w.bytes_.insert(w.bytes_.end(), data.begin(), data.end());
    return w.bytes_;
}

inline Bytes OrientationBlock(int orientation, bool bigEndian = false) {
    ExifFields fields;
    fields.BigEndian = bigEndian;
    fields.Orientation = orientation;
    return ExifBlock(fields);
}

// JPEG's Exif segment needs the six-byte prefix before the TIFF structure; PNG's eXIf chunk takes
// the structure without it.
inline Bytes ExifSegmentPayload(const Bytes& tiff) {
    // Sized once: growing a vector from a short literal trips GCC 12's -Warray-bounds at -O2.
    static constexpr uint8_t Header[6] = {'E', 'x', 'i', 'f', 0, 0};
    Bytes payload(sizeof Header + tiff.size());
    std::copy(std::begin(Header), std::end(Header), payload.begin());
    std::copy(tiff.begin(), tiff.end(), payload.begin() + sizeof Header);
    return payload;
}

inline Bytes EncodeJpeg(const imaging::Bitmap& image, const std::vector<JpegSegment>& segments = {}, int quality = 95) {
    return CompressJpeg(image.Width, image.Height, 4, JCS_EXT_RGBA, image.Pixels.data(), segments, quality);
}

inline void AppendPng(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Passing null instead would select libpng's default flush, which treats the io pointer as a FILE,
// and here it points to a Bytes.
inline void FlushNothing(png_structp) {}

// colourType: PNG_COLOR_TYPE_RGBA or PNG_COLOR_TYPE_RGB (alpha dropped).
inline Bytes EncodePng(const imaging::Bitmap& image, const Bytes& exif = {}, int colourType = PNG_COLOR_TYPE_RGBA,
                       int bitDepth = 8) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendPng, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width), static_cast<png_uint_32>(image.Height), bitDepth,
                 colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!exif.empty()) {
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), const_cast<png_bytep>(exif.data()));
    }
    png_write_info(png, info);
    const int channels = colourType == PNG_COLOR_TYPE_RGBA ? 4 : 3;
    const int sampleBytes = bitDepth / 8;
    Bytes row(static_cast<size_t>(image.Width) * channels * sampleBytes);
    for (int32_t y = 0; y < image.Height; ++y) {
        for (int32_t x = 0; x < image.Width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const uint8_t v = image.Pixels[(static_cast<size_t>(y) * image.Width + x) * 4 + c];
                for (int b = 0; b < sampleBytes; ++b) {
                    row[(static_cast<size_t>(x) * channels + c) * sampleBytes + b] = v;  // 16-bit: v * 257
                }
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// RGB, or RGBA with unassociated (straight) alpha.
inline void WriteTiff(const std::filesystem::path& path, const imaging::Bitmap& image, int orientation,
                      bool withAlpha = false, uint16_t compression = COMPRESSION_NONE) {
    const int samples = withAlpha ? 4 : 3;
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.Width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.Height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    if (withAlpha) {
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Only the tag carries the orientation; the pixel rows are written unrotated.
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, static_cast<uint16_t>(orientation));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
    Bytes row(static_cast<size_t>(image.Width) * samples);
    for (int32_t y = 0; y < image.Height; ++y) {
        for (int32_t x = 0; x < image.Width; ++x) {
            for (int c = 0; c < samples; ++c) {
                row[static_cast<size_t>(x) * samples + c] =
                    image.Pixels[(static_cast<size_t>(y) * image.Width + x) * 4 + c];
            }
        }
        TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0);
    }
    // Closing writes the directory; the file is not a readable TIFF before that.
    TIFFClose(tiff);
}

// CRC-32 of PNG chunks, for patching headers in hostile-file tests.
inline uint32_t Crc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            // The mask is all ones when the low bit is set and zero otherwise, so the polynomial
            // is applied without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Hostile headers: a PNG or JPEG whose header declares another size than its data.
inline void PatchPngSize(Bytes& png, uint32_t w, uint32_t h) {
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
    }
    // The checksum covers the 4-byte chunk type and 13 data bytes from offset 12, which puts its
    // own place at 29. Left stale, it would let a decoder reject the header for its checksum and
    // not for its size.
    const uint32_t crc = Crc32(png.data() + 12, 17);
    for (int i = 0; i < 4; ++i) {
        png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
}

inline void PatchJpegSize(Bytes& jpeg, uint16_t w, uint16_t h) {
    // Finds the first FF C0 or FF C2 pair after the start marker and overwrites the size there,
    // height before width. Without a match the bytes stay unchanged.
    for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<uint8_t>(h >> 8), jpeg[i + 6] = static_cast<uint8_t>(h);
            jpeg[i + 7] = static_cast<uint8_t>(w >> 8), jpeg[i + 8] = static_cast<uint8_t>(w);
            return;
        }
    }
}

}  // namespace velmaro::testing
