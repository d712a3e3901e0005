#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/import/DecodedBitmap.h"
#include "core/import/ImportOptions.h"
#include "core/import/ImportResult.h"
#include "core/import/PreviewResult.h"
#include "core/import/SourceFormat.h"

namespace velmaro::imports {

// Turns a photo file into an upright source image and the facts kept about it.
// Stateless; safe on several threads at once.
class Importer {
public:
    // By the extension alone; the file is not opened.
    static SourceFormat Detect(const std::filesystem::path& path);
    static bool IsSupported(const std::filesystem::path& path);

    // Reads the file once, decodes and hashes those same bytes.
    static ImportResult Load(const std::filesystem::path& path, const std::optional<ImportOptions>& options = {});
    // A quick upright look at a RAW file through its largest embedded JPEG; none for
    // other files, without the RAW bridge, or when the file offers no usable preview.
    static std::optional<PreviewResult> LoadRawPreview(const std::filesystem::path& path, double factor,
                                                       int32_t maxSide);
    // The decoding step of Load for ordinary images: the pixels turned upright, and
    // the EXIF orientation the file stores (already applied to the pixels).
    static DecodedBitmap LoadBitmap(const std::filesystem::path& path);
    static std::string Sha256(const std::filesystem::path& path);
};

}  // namespace velmaro::imports
