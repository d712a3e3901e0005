#pragma once

#include "core/import/LibRaw.h"
#include "core/import/PreviewResult.h"
#include "core/import/RawRender.h"

#include <filesystem>
#include <optional>
#include <span>

namespace velmaro::imports {

// A RAW file decoded and rendered for import: the pixels are upright (LibRaw
// applies the file's orientation) and the sizes describe the full-size image.
struct RawImportResult {
    RawPixels Image;
    RawInfo Raw;
    std::optional<RawRenderInfo> Render;  // none when rendering was not asked for
    int32_t ExifOrientation = 1;
    int32_t OriginalWidth = 0;
    int32_t OriginalHeight = 0;

    bool operator==(const RawImportResult&) const = default;
};

// The RAW branch of the source import: decode through the bridge, then (when
// asked) the DNG tags and the tone rendering. Without a usable bridge RAW files
// are refused with a not-supported error.
class RawImport {
public:
    // Decodes the file's bytes (read by the caller, who also hashes them); path
    // names the file in messages and tells whether it is a DNG.
    static RawImportResult Load(const LibRaw& raw, std::span<const uint8_t> bytes, const std::filesystem::path& path,
                                bool halfSize, bool cameraWb, bool render);
    // Refuses RAW files with a not-supported error when there is no usable bridge.
    static void EnsureAvailable(const LibRaw& raw);

    // The largest embedded JPEG, decoded as small as serves its use (see
    // EmbeddedJpeg) and turned upright by the RAW file's orientation. None when
    // there is no bridge, no embedded JPEG, or the file or preview is damaged.
    static std::optional<PreviewResult> LoadPreview(const LibRaw& raw, const std::filesystem::path& path, double factor,
                                                    int32_t maxSide);

    // The EXIF orientation of LibRaw's flip code: 3 -> 3, 5 -> 8, 6 -> 6, else 1.
    static int32_t OrientationFromFlip(int32_t flip);
};

}  // namespace velmaro::imports
