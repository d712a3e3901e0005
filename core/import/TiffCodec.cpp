/*
 * Decodes a TIFF held in memory by giving libtiff a set of callbacks over a MemoryFile, which
 * carries the read position and the first error text. Decode opens the file, reads its size and
 * orientation, checks both the size and the amount of data behind it, and then has libtiff's RGBA
 * reader fill a raster. The raster is unpacked into bytes and, where there is alpha, divided by
 * it. Calls into libtiff, including those of the deleters, go through the function table in
 * TiffApi.
 */
#include "core/import/TiffCodec.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

#include "base/Errors.h"
#include "core/imaging/LargeBuffer.h"
#include "core/import/DecodeLimits.h"
#include "platform/FeatureLibrary.h"

namespace velmaro::imports {

namespace {

// libtiff's functions, bound when the first TIFF file is decoded.
struct TiffApi {
    // Each pointer takes its type from tiffio.h, so calls through it are checked against the
    // header's declarations. The names given to Bind have to match these types, since a string
    // carries no signature.
    decltype(&TIFFOpenOptionsAlloc) OpenOptionsAlloc = nullptr;
    decltype(&TIFFOpenOptionsFree) OpenOptionsFree = nullptr;
    decltype(&TIFFOpenOptionsSetErrorHandlerExtR) SetErrorHandler = nullptr;
    decltype(&TIFFOpenOptionsSetWarningHandlerExtR) SetWarningHandler = nullptr;
    decltype(&TIFFClientOpenExt) ClientOpen = nullptr;
    decltype(&TIFFClose) Close = nullptr;
    decltype(&TIFFGetField) GetField = nullptr;
    decltype(&TIFFGetFieldDefaulted) GetFieldDefaulted = nullptr;
    decltype(&TIFFRGBAImageOK) RgbaImageOk = nullptr;
    decltype(&TIFFRGBAImageBegin) RgbaImageBegin = nullptr;
    decltype(&TIFFRGBAImageGet) RgbaImageGet = nullptr;
    decltype(&TIFFRGBAImageEnd) RgbaImageEnd = nullptr;
    decltype(&TIFFIsTiled) IsTiled = nullptr;
    decltype(&TIFFNumberOfStrips) NumberOfStrips = nullptr;
    decltype(&TIFFNumberOfTiles) NumberOfTiles = nullptr;
    decltype(&TIFFGetStrileOffset) StrileOffset = nullptr;
    decltype(&TIFFGetStrileByteCount) StrileByteCount = nullptr;

    static const TiffApi& Get() {
        // A function-local static is initialised once even when several threads arrive together.
        // If binding throws, it stays uninitialised and the next call tries again.
        static const TiffApi api = [] {
            const platform::FeatureLibrary library("TIFF", VELMARO_TIFF_LIBRARY);
            TiffApi bound;
            library.Bind("TIFFOpenOptionsAlloc", bound.OpenOptionsAlloc);
            library.Bind("TIFFOpenOptionsFree", bound.OpenOptionsFree);
            library.Bind("TIFFOpenOptionsSetErrorHandlerExtR", bound.SetErrorHandler);
            library.Bind("TIFFOpenOptionsSetWarningHandlerExtR", bound.SetWarningHandler);
            library.Bind("TIFFClientOpenExt", bound.ClientOpen);
            library.Bind("TIFFClose", bound.Close);
            library.Bind("TIFFGetField", bound.GetField);
            library.Bind("TIFFGetFieldDefaulted", bound.GetFieldDefaulted);
            library.Bind("TIFFRGBAImageOK", bound.RgbaImageOk);
            library.Bind("TIFFRGBAImageBegin", bound.RgbaImageBegin);
            library.Bind("TIFFRGBAImageGet", bound.RgbaImageGet);
            library.Bind("TIFFRGBAImageEnd", bound.RgbaImageEnd);
            library.Bind("TIFFIsTiled", bound.IsTiled);
            library.Bind("TIFFNumberOfStrips", bound.NumberOfStrips);
            library.Bind("TIFFNumberOfTiles", bound.NumberOfTiles);
            library.Bind("TIFFGetStrileOffset", bound.StrileOffset);
            library.Bind("TIFFGetStrileByteCount", bound.StrileByteCount);
            return bound;
        }();
        return api;
    }
};

// The file as libtiff sees it. The data is borrowed from Decode's caller, position may lie past
// the end after a seek, and error stays empty until libtiff reports something.
struct MemoryFile {
    std::span<const uint8_t> data;
    uint64_t position = 0;
    std::string error;
};

tmsize_t ReadBytes(thandle_t handle, void* out, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    // A position past the end has to be caught here, or the subtraction below would wrap to a huge
    // count.
    if (size <= 0 || file->position >= file->data.size()) {
        return 0;
    }
    // A request past the end is shortened: at position 90 of 100 bytes, asking for 20 gives 10.
    const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(size), file->data.size() - file->position);
    std::memcpy(out, file->data.data() + file->position, count);
    file->position += count;
    return static_cast<tmsize_t>(count);
}

// libtiff insists on a write callback even for a file opened for reading.
tmsize_t WriteNothing(thandle_t, void*, tmsize_t) {
    return 0;
}

toff_t Seek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = file->position;
    } else if (whence == SEEK_END) {
        base = file->data.size();
    }
    // toff_t is unsigned, so a negative offset arrives wrapped and the addition wraps back: 100
    // plus the wrapped -10 gives 90. The result is not limited to the file size; ReadBytes answers
    // 0 out there.
    file->position = base + offset;
    return file->position;
}

// The bytes belong to the caller, so closing releases nothing.
int CloseNothing(thandle_t) {
    return 0;
}

toff_t Size(thandle_t handle) {
    return static_cast<MemoryFile*>(handle)->data.size();
}

// Returning 0 says that no mapping is available, and libtiff then fetches the data through
// ReadBytes.
int NoMap(thandle_t, void**, toff_t*) {
    return 0;
}

void NoUnmap(thandle_t, void*, toff_t) {}

int KeepError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* file = static_cast<MemoryFile*>(user);
    // The first message is kept and later ones do not overwrite it. vsnprintf cuts it to 255
    // characters plus the terminator.
    if (file->error.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        file->error = std::string(module ? module : "TIFF") + ": " + text;
    }
    // A nonzero result marks the error as handled, so libtiff does not pass it on to its global
    // handler.
    return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// unique_ptr does not call its deleter for a null pointer, so a failed open never reaches Close.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TiffApi::Get().Close(tiff); }
};

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TiffApi::Get().OpenOptionsFree(options); }
};

// libtiff hands associated (premultiplied) alpha back; the system keeps straight alpha.
void Unpremultiply(std::vector<uint8_t>& pixels) {
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const unsigned alpha = pixels[i + 3];
        // Alpha 0 would divide by zero and has no colour to recover; at 255 the value is already
        // straight.
        if (alpha != 0 && alpha != 255) {
            for (int c = 0; c < 3; ++c) {
                // Adding half of alpha rounds to nearest: 50 at alpha 100 gives (12750 + 50) / 100
                // = 128. A colour above its alpha is held at 255: 120 at alpha 100 would give 306,
                // which does not fit a byte.
                pixels[i + c] = static_cast<uint8_t>(std::min(255u, (pixels[i + c] * 255u + alpha / 2) / alpha));
            }
        }
    }
}

// How many bytes of decoded samples one byte of the compressed data can give at
// most, for the compressions whose limit is known (PackBits: a run of 128 in two
// bytes; LZW and Deflate stay well below 2048, and so does JPEG at one bit per
// 8x8 block); 0 where it is not known.
uint64_t MaxExpansion(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE: return 1;
        case COMPRESSION_PACKBITS: return 64;
        case COMPRESSION_LZW:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
        case COMPRESSION_JPEG: return 2048;
        // With 0, RequireDataFor skips its comparison and leaves the file to the decoder.
        default: return 0;
    }
}

// The bytes of the declared strips or tiles that are in the file, never more than
// the whole file: pieces that share bytes gain nothing.
uint64_t PresentDataBytes(const TiffApi& api, TIFF* tiff, uint64_t fileSize) {
    const uint32_t count = api.IsTiled(tiff) ? api.NumberOfTiles(tiff) : api.NumberOfStrips(tiff);
    uint64_t present = 0;
    for (uint32_t strile = 0; strile < count; ++strile) {
        const uint64_t offset = api.StrileOffset(tiff, strile);
        // A piece that starts past the end counts as nothing, and the test keeps the subtraction
        // from wrapping. In a file of 1000 bytes, a strip at 900 that declares 500 bytes counts as
        // 100.
        if (offset < fileSize) {
            present += std::min(api.StrileByteCount(tiff, strile), fileSize - offset);
        }
    }
    return std::min(present, fileSize);
}

// A declared size that the image data in the file cannot hold, given how far its
// compression can expand, is refused before the frame is allocated.
void RequireDataFor(const TiffApi& api, TIFF* tiff, uint32_t width, uint32_t height, uint64_t fileSize) {
    uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1;
    api.GetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    api.GetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    api.GetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const uint64_t expansion = MaxExpansion(compression);
    // Bits are rounded up to whole bytes per row: 10 pixels of one 1-bit sample take 2 bytes.
    // Width is widened first so that the product is not formed in 32 bits.
    const uint64_t rowBytes = (static_cast<uint64_t>(width) * samples * bits + 7) / 8;
    // Doubles hold these products without wrapping. For 1000 x 1000 pixels of three 8-bit samples,
    // PackBits needs at least 3,000,000 / 64 = 46,875 bytes present.
    const auto most = static_cast<double>(PresentDataBytes(api, tiff, fileSize)) * static_cast<double>(expansion);
    if (expansion != 0 && most < static_cast<double>(rowBytes) * height) {
        throw InvalidDataError("TIFF image data too short for its declared size");
    }
}

}  // namespace

DecodedBitmap TiffCodec::Decode(std::span<const uint8_t> data) {
    const TiffApi& api = TiffApi::Get();
    MemoryFile file{data, 0, {}};
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(api.OpenOptionsAlloc());
    api.SetErrorHandler(options.get(), KeepError, &file);
    api.SetWarningHandler(options.get(), IgnoreWarning, &file);
    // Locals are destroyed in reverse order: the TIFF handle closes first, while the options and
    // the MemoryFile behind its callbacks still exist.
    std::unique_ptr<TIFF, TiffCloser> tiff(api.ClientOpen("memory", "rm", &file, ReadBytes, WriteNothing, Seek,
                                                          CloseNothing, Size, NoMap, NoUnmap, options.get()));
    if (!tiff) {
        throw InvalidDataError(file.error.empty() ? "not a TIFF file" : file.error);
    }
    // A tag that is absent leaves its 0 here, and RequirePlausibleSize gets to see it.
    uint32_t width = 0, height = 0;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    api.GetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    api.GetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    api.GetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
    RequirePlausibleSize(width, height);
    RequireDataFor(api, tiff.get(), width, height, data.size());
    char message[1024] = {};
    TIFFRGBAImage image{};
    // The argument 1 makes libtiff stop at the first decoding error instead of carrying on with a
    // partly filled raster. Begin runs only if the format is supported, and a failed Begin needs
    // no matching End.
    if (api.RgbaImageOk(tiff.get(), message) == 0 || api.RgbaImageBegin(&image, tiff.get(), 1, message) == 0) {
        throw InvalidDataError(message);
    }
    // Asking for the file's own orientation makes libtiff copy rows as stored;
    // turning them upright is done in one place for every format.
    image.req_orientation = orientation;
    auto raster = imaging::LargeBuffer<uint32_t>(static_cast<size_t>(width) * height);
    const int ok = api.RgbaImageGet(&image, raster.data(), width, height);
    // The alpha kind is read and the image state released before ok is tested, so the failure path
    // releases it too.
    const bool premultiplied = image.alpha != 0;
    api.RgbaImageEnd(&image);
    if (ok == 0) {
        throw InvalidDataError(file.error.empty() ? "damaged TIFF image data" : file.error);
    }
    imaging::Bitmap bitmap{static_cast<int32_t>(width), static_cast<int32_t>(height),
                           imaging::LargeBuffer<uint8_t>(raster.size() * 4)};
    // libtiff packs each pixel into one 32-bit value; its macros take the channels out by
    // shifting, so the byte order in the bitmap is R, G, B, A on any machine.
    for (size_t i = 0; i < raster.size(); ++i) {
        bitmap.Pixels[i * 4 + 0] = static_cast<uint8_t>(TIFFGetR(raster[i]));
        bitmap.Pixels[i * 4 + 1] = static_cast<uint8_t>(TIFFGetG(raster[i]));
        bitmap.Pixels[i * 4 + 2] = static_cast<uint8_t>(TIFFGetB(raster[i]));
        bitmap.Pixels[i * 4 + 3] = static_cast<uint8_t>(TIFFGetA(raster[i]));
    }
    if (premultiplied) {
        Unpremultiply(bitmap.Pixels);
    }
    // An orientation outside 1..8, such as 0 or 9, is returned as 1, which means upright.
    return {std::move(bitmap), orientation >= 1 && orientation <= 8 ? orientation : 1};
}

}  // namespace velmaro::imports
