#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmaro::imports {

// A DNG ProfileGainTableMap: exposure gains over the image area, interpolated
// along a weight axis computed from each pixel's colour.
struct GainTableMap {
    int32_t PointsV = 0;
    int32_t PointsH = 0;
    double SpacingV = 0;  // image-relative, the image spans 0..1
    double SpacingH = 0;
    double OriginV = 0;
    double OriginH = 0;
    int32_t TablePoints = 0;
    std::array<float, 5> Weights{};
    std::vector<float> Table;  // (v * PointsH + h) * TablePoints + k

    bool operator==(const GainTableMap&) const = default;

    // The tag's big-endian payload; none when it is malformed. Every number must
    // be finite, so a damaged file can never turn into a table index.
    static std::optional<GainTableMap> Parse(const std::vector<uint8_t>& bytes);

    // The gain at image-relative (h across, v down) for a weight input.
    float Gain(double h, double v, float weight) const;
    float Weighted(float r, float g, float b) const;
};

}  // namespace velmaro::imports
