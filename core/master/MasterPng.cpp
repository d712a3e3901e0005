/*
 * Converts a master image between float planes and an 8-bit RGBA PNG. Encode filters the rows in
 * parallel, compresses them as one zlib stream and wraps that in chunks; Save writes those bytes
 * and returns their digest; Load goes back through PngCodec to floats. The round trip is not
 * exact: values come back as multiples of 1/255, and colour under fully transparent pixels is
 * gone.
 */
#include "core/master/MasterPng.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string_view>

#include <zlib.h>

#include "base/Errors.h"
#include "base/LargePages.h"
#include "base/WholeFile.h"
#include "core/imaging/LargeBuffer.h"
#include "core/imaging/Par.h"
#include "core/import/PngCodec.h"
#include "core/master/ZlibStream.h"
#include "platform/Digest.h"

namespace velmaro::master {

namespace {

using imaging::Rgb;

// The PNG image data before compression: each row is the filter byte 1 ("Sub")
// and then every byte of the straight RGBA8 pixels minus the same byte of the
// pixel to its left. A transparent pixel keeps no colour.
// Every byte is written, so the buffer is not zero-filled first.
std::unique_ptr<uint8_t[]> SubFilteredRows(const imaging::MasterImage& master) {
    const Rgb& rgb = master.Rgb;
    const size_t width = static_cast<size_t>(rgb.Width);
    const size_t stride = 1 + width * 4;
    const size_t size = stride * static_cast<size_t>(rgb.Height);
    auto rows = std::make_unique_for_overwrite<uint8_t[]>(size);
    if (size >= LargePageWorthyBytes) AdviseLargePages(rows.get(), size);
    // Sub filtering looks only at the pixel to the left in the same row, so bands of rows can be
    // filled independently, each writing its own part of the buffer.
    imaging::Par::Rows(rgb.Height, [&](int32_t from, int32_t to) {
        for (int32_t y = from; y < to; ++y) {
            uint8_t* out = &rows[static_cast<size_t>(y) * stride];
            *out++ = 1;
            // The pixel before the first one counts as zero, so this starts afresh on every row.
            uint8_t left[4] = {0, 0, 0, 0};
            for (size_t i = static_cast<size_t>(y) * width, last = i + width; i < last; ++i) {
                // Transparency is judged after conversion to a byte, so an alpha that becomes 0
                // there also drops its colour.
                const uint8_t a = Rgb::B8(master.Alpha[i]);
                const uint8_t pixel[4] = {a == 0 ? uint8_t{0} : Rgb::B8(rgb.R[i]),
                                          a == 0 ? uint8_t{0} : Rgb::B8(rgb.G[i]),
                                          a == 0 ? uint8_t{0} : Rgb::B8(rgb.B[i]), a};
                // Differences wrap modulo 256: 10 after 250 is stored as 16, and a reader gets 250
                // + 16 = 266, which is 10 again.
                for (int c = 0; c < 4; ++c) {
                    *out++ = static_cast<uint8_t>(pixel[c] - left[c]);
                    left[c] = pixel[c];
                }
            }
        }
    });
    return rows;
}

void AppendBe32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// One PNG chunk: length, type, data and the CRC of type and data.
void AppendChunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data) {
    // The length field counts the data alone, without the type or the CRC.
    AppendBe32(out, static_cast<uint32_t>(data.size()));
    // An index is kept instead of a pointer because the inserts below may reallocate the vector.
    const size_t typeAt = out.size();
    // The array's fifth character is the terminating NUL, which stays out of the file.
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(4 + data.size()));
    AppendBe32(out, static_cast<uint32_t>(crc));
}

constexpr int CompressionLevel = 3;
// Readers join the IDAT chunks into one stream, so it may be cut anywhere.
constexpr size_t IdatBytes = size_t{1} << 20;

}  // namespace

std::vector<uint8_t> MasterPng::Encode(const imaging::MasterImage& master) {
    const int32_t width = master.Rgb.Width;
    const int32_t height = master.Rgb.Height;
    // A filtered row must fit in 31 bits, which allows a width of up to 536,870,911. The product
    // is formed in 64 bits so that it cannot wrap before the test.
    if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * 4 + 1 > 0x7FFFFFFFu) {
        throw InvalidOperationError("PNG kodlanamadı");
    }
    // This must agree with the size computed in SubFilteredRows, since the returned pointer
    // carries no length.
    const size_t filteredSize = (1 + static_cast<size_t>(width) * 4) * static_cast<size_t>(height);
    const std::unique_ptr<uint8_t[]> filtered = SubFilteredRows(master);
    const std::vector<uint8_t> zlib = ZlibStream::Compress(std::span(filtered.get(), filteredSize), CompressionLevel);

    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Each chunk adds 12 bytes of length, type and CRC. The 128 covers the signature, the three
    // small chunks and a last partial IDAT, 70 bytes together.
    png.reserve(zlib.size() + zlib.size() / IdatBytes * 12 + 128);
    // Width, height, 8 bits, RGBA, deflate, adaptive filters, not interlaced.
    std::array<uint8_t, 13> header{0, 0, 0, 0, 0, 0, 0, 0, 8, 6, 0, 0, 0};
    // Both sizes are stored high byte first: a width of 600 becomes 0, 0, 2, 88.
    for (int i = 0; i < 4; ++i) {
        header[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (24 - 8 * i));
        header[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (24 - 8 * i));
    }
    AppendChunk(png, "IHDR", header);
    const uint8_t perceptual = 0;
    // PNG requires sRGB to come before the first IDAT.
    AppendChunk(png, "sRGB", std::span(&perceptual, 1));
    // The last piece takes what is left: 2.5 MiB gives chunks of 1, 1 and 0.5 MiB.
    for (size_t at = 0; at < zlib.size(); at += IdatBytes) {
        AppendChunk(png, "IDAT", std::span(zlib).subspan(at, std::min(IdatBytes, zlib.size() - at)));
    }
    AppendChunk(png, "IEND", {});
    return png;
}

std::string MasterPng::Save(const imaging::MasterImage& master, const std::filesystem::path& path) {
    const std::vector<uint8_t> bytes = Encode(master);
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    WholeFile::Write(path, view);
    // The digest is taken from the encoded bytes in memory; the file is not read back.
    return platform::Digest::Sha256Hex(std::span<const uint8_t>(bytes));
}

imaging::MasterImage MasterPng::Load(const std::filesystem::path& path) {
    const std::string failure = "PNG okunamadı: " + path.string();
    const std::optional<std::string> bytes = WholeFile::TryRead(path);
    if (!bytes) throw InvalidDataError(failure);
    imaging::Bitmap bitmap;
    // A codec error is replaced by one that names the path, so an unreadable file and a damaged
    // one look alike to the caller.
    try {
        bitmap =
            imports::PngCodec::Decode(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size())).Image;
    } catch (const Error&) {
        throw InvalidDataError(failure);
    }
    Rgb rgb(bitmap.Width, bitmap.Height);
    imaging::Plane alpha = imaging::LargeBuffer<float>(rgb.R.size());
    imaging::Par::Rows(rgb.Height, [&](int32_t from, int32_t to) {
        // The casts come before the multiplication so that the pixel index is not computed in 32
        // bits.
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
