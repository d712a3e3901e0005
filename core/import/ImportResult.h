#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/imaging/SourceImage.h"
#include "core/import/RawInfo.h"
#include "core/import/RawRenderInfo.h"
#include "core/import/SourceFormat.h"

namespace velmaro::imports {

// A fully loaded source photo. Image is already upright; the facts describe the
// file as stored. Two results are equal when they share the very same pixels.
struct ImportResult {
    imaging::SourceImage Image;
    SourceFormat Format = SourceFormat::Other;
    std::string Path;    // full path
    std::string Sha256;  // of the bytes that were decoded, lower-case hex
    int64_t FileSize = 0;
    int32_t OriginalWidth = 0;  // full-resolution size of the upright image
    int32_t OriginalHeight = 0;
    bool HalfSize = false;
    double DecodeMs = 0;
    int32_t ExifOrientation = 1;             // as stored, 1..8
    std::optional<RawInfo> Raw;              // RAW files only
    std::optional<RawRenderInfo> RawRender;  // RAW files when rendered

    bool operator==(const ImportResult& other) const;
};

std::string ToText(const ImportResult& result);

}  // namespace velmaro::imports
