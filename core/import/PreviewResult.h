#pragma once

#include <cstdint>
#include <string>

#include "core/imaging/SourceImage.h"
#include "core/import/RawInfo.h"

namespace velmaro::imports {

// A quick look at a RAW file through its largest embedded JPEG, upright. Two
// results are equal when they share the very same pixels.
struct PreviewResult {
    imaging::SourceImage Image;  // 8-bit RGBA
    std::string Path;            // full path of the RAW file
    RawInfo Raw;
    int32_t ExifOrientation = 1;  // from the RAW flip: 1, 3, 6 or 8
    double FullResFactor = 1;     // RAW long side / long side of Image
    bool ScoreCapable = false;
    int32_t EmbeddedWidth = 0;  // as stored, before scaling and turning
    int32_t EmbeddedHeight = 0;
    double ExtractMs = 0;
    double TotalMs = 0;

    bool operator==(const PreviewResult& other) const;
};

std::string ToText(const PreviewResult& result);

}  // namespace velmaro::imports
