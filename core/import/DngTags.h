#pragma once

#include "core/import/GainTableMap.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <vector>

namespace velmaro::imports {

// The DNG tags that drive the rendering of a RAW import.
struct DngRenderTags {
    double BaselineExposure = 0;                  // EV
    double BaselineExposureOffset = 0;            // EV
    std::optional<std::vector<float>> ToneCurve;  // x0, y0, x1, y1, ...; only a valid curve
    std::optional<GainTableMap> GainMap;

    double TotalExposure() const { return BaselineExposure + BaselineExposureOffset; }
    bool operator==(const DngRenderTags&) const = default;
};

// Reads the rendering tags of a DNG file with its own TIFF walker (IFD0 and the
// sub-IFDs it lists). Never fails on a malformed or unreadable file: it gives
// none, or skips the tag that is broken.
class DngTags {
public:
    static std::optional<DngRenderTags> Read(const std::filesystem::path& path);
    // The same from a file's bytes in memory; name is the file's path.
    static std::optional<DngRenderTags> Read(std::span<const uint8_t> bytes, const std::filesystem::path& name);

    // A tone curve of (x, y) pairs: at least two points, x rising strictly from
    // at most 0.001 to at least 0.999, y never falling, every value finite.
    static bool ValidCurve(const std::optional<std::vector<float>>& curve);

    // Up to count bytes at offset; fewer at the end of the file.
    static std::vector<uint8_t> ReadAt(std::ifstream& file, int64_t offset, int32_t count);
};

}  // namespace velmaro::imports
