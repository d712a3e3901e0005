// The TIFF writer's input: a raster of any small size, stride, layout and alpha,
// with pixel bytes that may or may not cover it, and any resolution. What it
// accepts reads back with libtiff as an 8-bit RGB image of the same size and
// resolution whose pixels are the raster's colour bytes as stored; what it
// refuses, it refuses with the error kind that fits, leaving no file behind.

#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <optional>

#include "app/services/TiffWriter.h"
#include "base/Errors.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {
namespace {

namespace fs = std::filesystem;
using app::AlphaKind;
using app::PixelLayout;
using app::RasterView;
using app::TiffWriter;

const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("velmaro-fuzz-tiff-" + std::to_string(getpid()));
        fs::create_directories(path);
        TIFFSetWarningHandler(nullptr);
        return path;
    }();
    return folder;
}

bool FolderIsEmpty() {
    return fs::directory_iterator(Folder()) == fs::directory_iterator();
}

// The input's first 10 bytes: width and height (signed, so that zero and
// negative sizes come up), the bytes a row carries past its pixels (a negative
// number makes the stride too short), layout, alpha, how the pixel bytes are
// made and the resolution; the rest is pixel bytes.
struct Case {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Stride = 0;
    PixelLayout Layout = PixelLayout::Rgba8888;
    AlphaKind Alpha = AlphaKind::Straight;
    int32_t Dpi = 0;
    std::vector<uint8_t> Pixels;

    static constexpr std::size_t HeaderSize = 10;

    static std::optional<Case> Of(Input input) {
        if (input.size() < HeaderSize) return std::nullopt;
        Case c;
        c.Width = static_cast<int8_t>(input[0]);
        c.Height = static_cast<int8_t>(input[1]);
        c.Stride = c.Width * 4 + static_cast<int8_t>(input[2]);
        c.Layout = static_cast<PixelLayout>(input[3] % 4);
        c.Alpha = static_cast<AlphaKind>(input[4] % 3);
        const uint8_t making = input[5];
        c.Dpi = static_cast<int32_t>(static_cast<uint32_t>(input[6]) | static_cast<uint32_t>(input[7]) << 8 |
                                     static_cast<uint32_t>(input[8]) << 16 | static_cast<uint32_t>(input[9]) << 24);
        const Input rest = input.subspan(HeaderSize);
        c.Pixels.assign(rest.begin(), rest.end());
        // Mostly the rest repeated to exactly the bytes the raster needs (or one
        // short), so that larger rasters come up than the input could carry.
        if (making % 4 != 0 && !rest.empty() && c.Width > 0 && c.Height > 0 && c.Stride >= 0) {
            std::size_t needed = c.Needed();
            if (making % 4 == 3 && needed > 0) --needed;
            c.Pixels.resize(needed);
            for (std::size_t i = rest.size(); i < needed; ++i)
                c.Pixels[i] = c.Pixels[i % rest.size()];
        }
        return c;
    }

    std::size_t Needed() const {
        return static_cast<std::size_t>(Height - 1) * static_cast<std::size_t>(Stride) +
               static_cast<std::size_t>(Width) * 4;
    }

    RasterView View() const { return {Width, Height, Stride, Layout, Alpha, Pixels}; }

    // What the writer must say to this case, or nothing when it must write it.
    enum class Refusal { None, Argument, NotSupported, InvalidData };
    Refusal Expected() const {
        if (Dpi <= 0 || Width <= 0 || Height <= 0) return Refusal::Argument;
        if (Layout != PixelLayout::Rgba8888 && Layout != PixelLayout::Bgra8888) return Refusal::NotSupported;
        if (Stride < Width * 4 || Pixels.size() < Needed()) return Refusal::InvalidData;
        return Refusal::None;
    }

    // The R, G, B bytes of one pixel as stored, whatever the alpha.
    const uint8_t* Pixel(uint32_t x, uint32_t y) const {
        return Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(Stride) +
               static_cast<std::size_t>(x) * 4;
    }
};

template <typename T>
T Field(TIFF* tiff, ttag_t tag) {
    T value{};
    FUZZ_CHECK(TIFFGetField(tiff, tag, &value) == 1);
    return value;
}

void CheckReadsBack(const fs::path& file, const Case& c) {
    FUZZ_CHECK(fs::file_size(file) ==
               TiffWriter::HeaderSize + static_cast<uintmax_t>(c.Width) * static_cast<uintmax_t>(c.Height) * 3);
    TIFF* tiff = TIFFOpen(file.c_str(), "r");
    FUZZ_CHECK(tiff != nullptr);
    FUZZ_CHECK(Field<uint32_t>(tiff, TIFFTAG_IMAGEWIDTH) == static_cast<uint32_t>(c.Width));
    FUZZ_CHECK(Field<uint32_t>(tiff, TIFFTAG_IMAGELENGTH) == static_cast<uint32_t>(c.Height));
    FUZZ_CHECK(Field<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE) == 8);
    FUZZ_CHECK(Field<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL) == 3);
    FUZZ_CHECK(Field<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_RGB);
    FUZZ_CHECK(Field<uint16_t>(tiff, TIFFTAG_COMPRESSION) == COMPRESSION_NONE);
    FUZZ_CHECK(Field<uint16_t>(tiff, TIFFTAG_RESOLUTIONUNIT) == RESUNIT_INCH);
    // libtiff hands rationals out as floats.
    const double dpi = c.Dpi;
    FUZZ_CHECK(std::fabs(Field<float>(tiff, TIFFTAG_XRESOLUTION) - dpi) <= dpi * 1e-6);
    FUZZ_CHECK(std::fabs(Field<float>(tiff, TIFFTAG_YRESOLUTION) - dpi) <= dpi * 1e-6);
    FUZZ_CHECK(TIFFScanlineSize64(tiff) == static_cast<uint64_t>(c.Width) * 3);
    std::vector<uint8_t> row(static_cast<std::size_t>(c.Width) * 3);
    const bool bgra = c.Layout == PixelLayout::Bgra8888;
    for (uint32_t y = 0; y < static_cast<uint32_t>(c.Height); ++y) {
        FUZZ_CHECK(TIFFReadScanline(tiff, row.data(), y, 0) == 1);
        for (uint32_t x = 0; x < static_cast<uint32_t>(c.Width); ++x) {
            const uint8_t* stored = c.Pixel(x, y);
            const uint8_t* read = row.data() + static_cast<std::size_t>(x) * 3;
            FUZZ_CHECK(read[0] == stored[bgra ? 2 : 0] && read[1] == stored[1] && read[2] == stored[bgra ? 0 : 2]);
        }
    }
    FUZZ_CHECK(TIFFReadDirectory(tiff) == 0);  // one directory only
    TIFFClose(tiff);
}

}  // namespace

std::vector<Seed> Seeds() {
    auto seed = [](std::vector<uint8_t> header, std::vector<uint8_t> pixels) {
        header.insert(header.end(), pixels.begin(), pixels.end());
        return header;
    };
    // width, height, row padding, layout, alpha, making, dpi (little-endian)
    return {{"rgba-one-pixel", seed({1, 1, 0, 0, 0, 0, 0x2C, 0x01, 0, 0}, {10, 20, 30, 0})},
            {"bgra-padded", seed({3, 2, 4, 1, 1, 0, 0x2C, 0x01, 0, 0},
                                 {3,  2,  1,  255, 6,  5,  4,  0,   9,  8,  7,  128, 0, 0, 0, 0,
                                  12, 11, 10, 255, 15, 14, 13, 255, 18, 17, 16, 255, 0, 0, 0, 0})},
            {"repeated", seed({40, 30, 0, 0, 2, 1, 0x58, 0x02, 0, 0}, {200, 100, 50, 255})},
            {"one-short", seed({5, 5, 0, 1, 0, 3, 0x2C, 0x01, 0, 0}, {1, 2, 3, 4, 5, 6, 7})},
            {"rgb565", seed({1, 1, 0, 2, 2, 0, 0x2C, 0x01, 0, 0}, {1, 2, 3, 4})},
            {"no-dpi", seed({1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4})},
            {"huge-dpi", seed({2, 1, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0x7F}, {9, 8, 7, 6})}};
}

void TestOne(Input input) {
    const std::optional<Case> c = Case::Of(input);
    if (!c) return;
    const fs::path file = Folder() / "sayfa.tif";
    using Refusal = Case::Refusal;
    Refusal refused = Refusal::None;
    try {
        TiffWriter::Write(file, c->View(), c->Dpi);
    } catch (const ArgumentError&) {
        refused = Refusal::Argument;
    } catch (const NotSupportedError&) {
        refused = Refusal::NotSupported;
    } catch (const InvalidDataError&) {
        refused = Refusal::InvalidData;
    }
    FUZZ_CHECK(refused == c->Expected());
    if (refused != Refusal::None) {
        FUZZ_CHECK(FolderIsEmpty());
        return;
    }
    CheckReadsBack(file, *c);
    fs::remove(file);
    FUZZ_CHECK(FolderIsEmpty());
}

}  // namespace velmaro::fuzz
