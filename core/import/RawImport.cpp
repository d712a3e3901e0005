/*
 * Offers two ways into a RAW file. LoadPreview extracts the largest embedded JPEG, decodes and
 * turns it, and answers with nothing when that is not possible. Load decodes the sensor data and
 * can tone it, and it throws when the bridge is unavailable. Both translate LibRaw's flip code to
 * an EXIF orientation through OrientationFromFlip.
 */
#include "core/import/RawImport.h"

#include "base/Errors.h"
#include "base/Stopwatch.h"
#include "core/import/DngTags.h"
#include "core/import/EmbeddedJpeg.h"

#include <algorithm>
#include <utility>

namespace velmaro::imports {
namespace {

// Turkish text shown with the refusal: no RAW support, the native library was not found.
constexpr const char* RawRefused = "RAW desteği yok: velmaro_raw/libraw yerel kütüphanesi bulunamadı";

// Clockwise quarter turns that bring a picture stored with LibRaw's flip upright.
int32_t QuarterTurns(int32_t flip) {
    // Must agree with OrientationFromFlip: flip 5 is EXIF 8 and needs three clockwise turns, flip
    // 6 is EXIF 6 and needs one.
    switch (flip) {
        case 3: return 2;
        case 5: return 3;
        case 6: return 1;
        default: return 0;
    }
}

std::optional<PreviewResult> DecodePreview(const LibRaw& raw, const std::filesystem::path& path, double factor,
                                           int32_t maxSide, const Stopwatch& watch) {
    LargestJpegResult largest = raw.LargestJpeg(path);
    if (!largest.Bytes) {
        return std::nullopt;
    }
    // Counts from the start of LoadPreview, so it is contained in TotalMs.
    const double extractMs = watch.ElapsedMs();
    const int64_t rawLongSide = std::max(largest.Info.Width, largest.Info.Height);
    std::optional<EmbeddedJpegImage> preview = EmbeddedJpeg::Decode(*largest.Bytes, rawLongSide, factor, maxSide);
    if (!preview) {
        return std::nullopt;
    }
    imaging::SourceImage upright = preview->Image.RotateQuarter(QuarterTurns(largest.Info.Flip));
    // When the RAW info gives no size, the JPEG's stored size stands in for it, so the factor
    // below is still meaningful.
    const int64_t fullLongSide =
        rawLongSide > 0 ? rawLongSide : std::max(preview->EmbeddedWidth, preview->EmbeddedHeight);
    // Measured before upright is moved into the result. A RAW long side of 6000 and a preview of
    // 1500 give a factor of 4.
    const int32_t previewLongSide = std::max(upright.Width(), upright.Height());
    PreviewResult result{std::move(upright),
                         std::filesystem::absolute(path).string(),
                         std::move(largest.Info),
                         1,
                         static_cast<double>(fullLongSide) / previewLongSide,
                         preview->ScoreCapable,
                         preview->EmbeddedWidth,
                         preview->EmbeddedHeight,
                         extractMs,
                         0};
    // Reads the flip from result.Raw, because largest.Info has been moved from by now.
    result.ExifOrientation = RawImport::OrientationFromFlip(result.Raw.Flip);
    result.TotalMs = watch.ElapsedMs();
    return result;
}

}  // namespace

int32_t RawImport::OrientationFromFlip(int32_t flip) {
    switch (flip) {
        case 3: return 3;
        case 5: return 8;
        case 6: return 6;
        default: return 1;
    }
}

std::optional<PreviewResult> RawImport::LoadPreview(const LibRaw& raw, const std::filesystem::path& path, double factor,
                                                    int32_t maxSide) {
    if (!raw.IsAvailable()) {
        return std::nullopt;
    }
    const Stopwatch watch;
    // Only damaged data becomes an empty answer; other exceptions reach the caller.
    try {
        return DecodePreview(raw, path, factor, maxSide, watch);
    } catch (const InvalidDataError&) {
        return std::nullopt;  // a damaged file or preview simply has no quick look
    }
}

void RawImport::EnsureAvailable(const LibRaw& raw) {
    if (!raw.IsAvailable()) {
        throw NotSupportedError(RawRefused);
    }
}

RawImportResult RawImport::Load(const LibRaw& raw, std::span<const uint8_t> bytes, const std::filesystem::path& path,
                                bool halfSize, bool cameraWb, bool render) {
    EnsureAvailable(raw);
    RawDecodeOptions options;
    options.HalfSize = halfSize;
    options.CameraWb = cameraWb;
    RawDecodeResult decoded = raw.Decode(bytes, path, options);

    RawImportResult result;
    if (render) {
        // Tones the samples in place. The flip goes along because the pixels are already upright
        // while a gain map is laid out in the file's orientation.
        result.Render = RawRender::Apply(decoded.Image, DngTags::Read(bytes, path), decoded.Info.Flip);
    }
    result.ExifOrientation = OrientationFromFlip(decoded.Info.Flip);
    // Info holds the size before turning, so a 6000x4000 file with flip 6 is reported as
    // 4000x6000. These reads must precede the move of decoded.Info.
    bool quarterTurn = decoded.Info.Flip == 5 || decoded.Info.Flip == 6;
    result.OriginalWidth = quarterTurn ? decoded.Info.Height : decoded.Info.Width;
    result.OriginalHeight = quarterTurn ? decoded.Info.Width : decoded.Info.Height;
    result.Image = std::move(decoded.Image);
    result.Raw = std::move(decoded.Info);
    return result;
}

}  // namespace velmaro::imports
