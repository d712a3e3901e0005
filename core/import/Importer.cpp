/*
 * Routes a photo path to a decoder and packs the upright pixels with the file's facts. The
 * extension decides first: HEIC is refused and RAW goes to RawImport, while the rest is split by
 * content into JPEGs, decoded as they stream in, and files read whole. The hash describes the same
 * bytes the decoder was given. Load starts the stopwatch and passes it down, so DecodeMs covers
 * reading as well as decoding.
 */
#include "core/import/Importer.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/AsciiText.h"
#include "base/Errors.h"
#include "base/Stopwatch.h"
#include "core/imaging/LargeBuffer.h"
#include "core/import/BitmapDecoder.h"
#include "core/import/HashingFileReader.h"
#include "core/import/JpegCodec.h"
#include "core/import/Orientation.h"
#include "core/import/RawImport.h"
#include "platform/Digest.h"

namespace velmaro::imports {

namespace {

// Entries need the dot and lower case, because Extension returns them that way. Keep the count
// exact: a surplus slot would be an empty string and match files without an extension.
constexpr std::array<std::string_view, 18> RawExtensions = {".cr2", ".cr3", ".crw", ".nef", ".nrw", ".arw",
                                                            ".srf", ".sr2", ".raf", ".orf", ".rw2", ".pef",
                                                            ".dng", ".3fr", ".iiq", ".rwl", ".srw", ".x3f"};
constexpr std::array<std::string_view, 3> HeifExtensions = {".heic", ".heif", ".hif"};
constexpr std::array<std::string_view, 3> JpegExtensions = {".jpg", ".jpeg", ".jpe"};
// Detect reports these as Other; only IsSupported consults this table.
constexpr std::array<std::string_view, 4> FurtherExtensions = {".webp", ".bmp", ".tif", ".tiff"};

constexpr const char* HeicRefused = "HEIC bu platformda henüz desteklenmiyor (Windows: HEIF eklentisi + WIC; açık iş)";

// From the last dot of the file name, lower-cased in ASCII only (never by locale).
std::string Extension(const std::filesystem::path& path) {
    // Taking the file name first keeps a dot in a folder out of it: "shots.v2/IMG" has no
    // extension. A file named just ".png" does yield ".png".
    const std::string name = path.filename().string();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    return ascii::ToLower(std::string_view(name).substr(dot));
}

template <size_t N>
bool Contains(const std::array<std::string_view, N>& table, const std::string& extension) {
    return std::find(table.begin(), table.end(), extension) != table.end();
}

InvalidDataError Undecodable(const std::filesystem::path& path) {
    return InvalidDataError("çözülemedi: " + path.filename().string());
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
    std::error_code error;
    // Directories and missing paths stop here, before a buffer is sized from the length.
    const bool regular = std::filesystem::is_regular_file(path, error);
    const uintmax_t length = regular ? std::filesystem::file_size(path, error) : 0;
    if (!regular || error) {
        throw Undecodable(path);
    }
    std::ifstream file(path, std::ios::binary);
    // A RAW file of tens of megabytes is worth large pages, as a frame is.
    std::vector<uint8_t> bytes = imaging::LargeBuffer<uint8_t>(static_cast<size_t>(length));
    // The length was measured before opening, so a file that has shrunk since gives a short read
    // and throws; bytes appended since are ignored.
    if (!file || !file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length))) {
        throw Undecodable(path);
    }
    return bytes;
}

DecodedBitmap DecodeUpright(std::span<const uint8_t> bytes, const std::filesystem::path& path) {
    try {
        DecodedBitmap decoded = BitmapDecoder::Decode(bytes);
        // The Orientation field keeps the stored value after the turn, so callers must not rotate
        // again.
        decoded.Image = Orientation::MakeUpright(std::move(decoded.Image), decoded.Orientation);
        return decoded;
    } catch (const InvalidDataError&) {
        throw Undecodable(path);
    }
}

// A JPEG by its content, whatever the file is called.
bool HoldsJpeg(const std::filesystem::path& path) {
    // Files shorter than three bytes fail the read and count as no JPEG.
    std::ifstream file(path, std::ios::binary);
    std::array<char, 3> magic{};
    return file.read(magic.data(), magic.size()) && magic == std::array<char, 3>{'\xFF', '\xD8', '\xFF'};
}

// The decoder pulls the file in pieces while they are hashed, so that the peak
// memory of an import is the frame and little more.
DecodedBitmap DecodeJpegUpright(HashingFileReader& reader, const std::filesystem::path& path) {
    try {
        std::error_code unknown;
        // If the size can't be read, the codec gets none and skips its check that the file can
        // hold the declared image. With it, an 8000x6000 Huffman-coded JPEG with chroma halved
        // both ways needs at least 500 * 375 / 8 = 23437 bytes.
        const uintmax_t length = std::filesystem::file_size(path, unknown);
        DecodedBitmap decoded =
            JpegCodec::Decode([&reader](std::span<uint8_t> into) { return reader.Read(into); }, 8,
                              TruncatedJpeg::Refuse, unknown ? std::nullopt : std::optional<uint64_t>(length));
        // The decoder may stop at the end marker with file bytes still unread, so the reader is
        // finished before Load asks it for the hash.
        if (!reader.Finish()) {
            throw Undecodable(path);
        }
        decoded.Image = Orientation::MakeUpright(std::move(decoded.Image), decoded.Orientation);
        return decoded;
    } catch (const InvalidDataError&) {
        throw Undecodable(path);
    }
}

// RAW files, like the others, are read once and decoded from the bytes that are hashed.
ImportResult LoadRaw(const std::filesystem::path& path, const ImportOptions& options, const Stopwatch& watch) {
    const LibRaw& bridge = LibRaw::Shared();
    // Comes before the read, so a failure here costs no file access.
    RawImport::EnsureAvailable(bridge);
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    RawImportResult raw =
        RawImport::Load(bridge, bytes, path, options.RawHalfSize, options.RawCameraWb, options.RawRender);
    imaging::SourceImage image(raw.Image.Width, raw.Image.Height, std::move(raw.Image.Samples));
    // Taken before the hash below, which therefore doesn't count towards DecodeMs; BitmapResult
    // receives a hash that is already computed.
    const double decodeMs = watch.ElapsedMs();
    // Members are filled by position, so this list must follow the declaration order in
    // ImportResult. The original size comes from the RAW result, as a half-size image can't supply
    // it.
    return ImportResult{std::move(image),
                        SourceFormat::Raw,
                        std::filesystem::absolute(path).string(),
                        platform::Digest::Sha256Hex(bytes),
                        static_cast<int64_t>(bytes.size()),
                        raw.OriginalWidth,
                        raw.OriginalHeight,
                        options.RawHalfSize,
                        decodeMs,
                        raw.ExifOrientation,
                        std::move(raw.Raw),
                        std::move(raw.Render)};
}

ImportResult BitmapResult(DecodedBitmap decoded, SourceFormat format, const std::filesystem::path& path,
                          std::string sha256, int64_t size, const Stopwatch& watch) {
    // Read before the bitmap is moved away. The size is that of the turned image: 6000x4000 stored
    // with orientation 6 gives 4000x6000.
    const int32_t width = decoded.Image.Width, height = decoded.Image.Height;
    imaging::SourceImage image = imaging::SourceImage::FromBitmap(std::move(decoded.Image));
    const double decodeMs = watch.ElapsedMs();
    return ImportResult{std::move(image),
                        format,
                        std::filesystem::absolute(path).string(),
                        std::move(sha256),
                        size,
                        width,
                        height,
                        false,
                        decodeMs,
                        decoded.Orientation,
                        std::nullopt,
                        std::nullopt};
}

}  // namespace

SourceFormat Importer::Detect(const std::filesystem::path& path) {
    const std::string extension = Extension(path);
    if (Contains(RawExtensions, extension)) {
        return SourceFormat::Raw;
    }
    if (Contains(HeifExtensions, extension)) {
        return SourceFormat::Heic;
    }
    if (Contains(JpegExtensions, extension)) {
        return SourceFormat::Jpeg;
    }
    return extension == ".png" ? SourceFormat::Png : SourceFormat::Other;
}

bool Importer::IsSupported(const std::filesystem::path& path) {
    return Detect(path) != SourceFormat::Other || Contains(FurtherExtensions, Extension(path));
}

// Reads the file whole even for a JPEG, which Load would stream, and computes no hash.
DecodedBitmap Importer::LoadBitmap(const std::filesystem::path& path) {
    return DecodeUpright(ReadWholeFile(path), path);
}

// The options steer RAW decoding only.
ImportResult Importer::Load(const std::filesystem::path& path, const std::optional<ImportOptions>& options) {
    const SourceFormat format = Detect(path);
    const Stopwatch watch;
    if (format == SourceFormat::Heic) {
        throw NotSupportedError(HeicRefused);
    }
    if (format == SourceFormat::Raw) {
        return LoadRaw(path, options.value_or(ImportOptions{}), watch);
    }
    // Content picks the decoder, but Format still follows the name: a JPEG called "a.png" is
    // streamed here and reported as Png.
    if (HoldsJpeg(path)) {
        HashingFileReader reader(path);
        // Must stay a statement of its own: C++ leaves the order of call arguments open, and the
        // hash and size are valid only after the decode has finished the reader.
        DecodedBitmap decoded = DecodeJpegUpright(reader, path);
        return BitmapResult(std::move(decoded), format, path, reader.Sha256Hex(), reader.Size(), watch);
    }
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    return BitmapResult(DecodeUpright(bytes, path), format, path, platform::Digest::Sha256Hex(bytes),
                        static_cast<int64_t>(bytes.size()), watch);
}

std::optional<PreviewResult> Importer::LoadRawPreview(const std::filesystem::path& path, double factor,
                                                      int32_t maxSide) {
    if (Detect(path) != SourceFormat::Raw) {
        return std::nullopt;
    }
    return RawImport::LoadPreview(LibRaw::Shared(), path, factor, maxSide);
}

// Streams the file in 4096-byte reads; a missing or unreadable file is an I/O error.
std::string Importer::Sha256(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        throw FileNotFoundError("dosya bulunamadı: " + path.string());
    }
    std::ifstream file(path, std::ios::binary);
    // Opening a directory as a stream can succeed on some platforms, hence the separate test.
    if (!file || std::filesystem::is_directory(path, error)) {
        throw IoError("dosya okunamadı: " + path.string());
    }
    platform::Digest hash = platform::Digest::Sha256();
    std::array<char, 4096> buffer{};
    // The last short read sets the fail state but still delivers bytes, which gcount catches:
    // 10000 bytes arrive as 4096, 4096 and 1808. An empty file yields the digest of no bytes.
    while (file.read(buffer.data(), buffer.size()) || file.gcount() > 0) {
        hash.Update(std::string_view(buffer.data(), static_cast<size_t>(file.gcount())));
    }
    // Reaching the end sets only eof and fail; bad means a real read error, where the digest would
    // cover just part of the file.
    if (file.bad()) {
        throw IoError("dosya okunamadı: " + path.string());
    }
    return hash.FinalHex();
}

}  // namespace velmaro::imports
