/*
 * Turns a binary gain table into a checked map and looks gains up in it. Parse validates counts,
 * spacings, payload size and finiteness before returning a map, and Gain relies on those checks
 * for its divisions and table indexes. Weighted reduces a colour to one number that can serve as
 * Gain's weight input.
 */
#include "core/import/GainTableMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmaro::imports {
namespace {

constexpr uint32_t MaxPoints = 4096;
constexpr size_t HeaderSize = 64;

// Does no bounds checks and keeps only a reference: Parse must check the size first, and the bytes
// must outlive the reader.
class BigEndianReader {
public:
    explicit BigEndianReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    uint32_t U32(size_t at) const {
        return static_cast<uint32_t>(bytes_[at]) << 24 | static_cast<uint32_t>(bytes_[at + 1]) << 16 |
               static_cast<uint32_t>(bytes_[at + 2]) << 8 | bytes_[at + 3];
    }
    float F32(size_t at) const {
        uint32_t bits = U32(at);
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    double F64(size_t at) const {
        uint64_t bits = static_cast<uint64_t>(U32(at)) << 32 | U32(at + 4);
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
    }

private:
    const std::vector<uint8_t>& bytes_;
};

// Parse asks for at least 2 table points because Gain reads two neighbouring entries along the
// weight axis.
bool ValidCount(uint32_t count, uint32_t minimum) {
    return count >= minimum && count <= MaxPoints;
}

// Clamped to lo..hi; NaN gives lo.
double ClampOrLow(double value, double lo, double hi) {
    return value >= lo ? std::min(value, hi) : lo;
}

}  // namespace

std::optional<GainTableMap> GainTableMap::Parse(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < HeaderSize) {
        return std::nullopt;
    }
    BigEndianReader in(bytes);
    uint32_t pointsV = in.U32(0), pointsH = in.U32(4), tablePoints = in.U32(40);
    if (!ValidCount(pointsV, 1) || !ValidCount(pointsH, 1) || !ValidCount(tablePoints, 2)) {
        return std::nullopt;
    }
    GainTableMap map;
    map.PointsV = static_cast<int32_t>(pointsV);
    map.PointsH = static_cast<int32_t>(pointsH);
    map.TablePoints = static_cast<int32_t>(tablePoints);
    map.SpacingV = in.F64(8);
    map.SpacingH = in.F64(16);
    map.OriginV = in.F64(24);
    map.OriginH = in.F64(32);
    bool finite = std::isfinite(map.SpacingV) && std::isfinite(map.SpacingH) && std::isfinite(map.OriginV) &&
                  std::isfinite(map.OriginH);
    // Gain divides by both spacings, so zero must not get through.
    if (!finite || !(map.SpacingV > 0) || !(map.SpacingH > 0)) {
        return std::nullopt;
    }
    // With each count at most 4096, the product is at most 2^36 and cannot overflow 64 bits.
    uint64_t entries = static_cast<uint64_t>(pointsV) * pointsH * tablePoints;
    // Checked before the table is allocated, so the allocation is bounded by the payload's real
    // size. A 2 x 3 x 4 map needs 24 * 4 + 64 = 160 bytes; extra bytes are ignored.
    if (bytes.size() < entries * 4 + HeaderSize) {
        return std::nullopt;
    }
    for (size_t i = 0; i < 5; ++i) {
        map.Weights[i] = in.F32(44 + 4 * i);
    }
    map.Table.resize(entries);
    for (size_t i = 0; i < entries; ++i) {
        map.Table[i] = in.F32(HeaderSize + 4 * i);
    }
    auto isFinite = [](float v) { return std::isfinite(v); };
    if (!std::all_of(map.Weights.begin(), map.Weights.end(), isFinite) ||
        !std::all_of(map.Table.begin(), map.Table.end(), isFinite)) {
        return std::nullopt;
    }
    return map;
}

// Interpolates along the weight axis at four grid corners, then across, then down. With origin 0,
// spacing 0.25 and 5 rows, v = 0.6 gives y = 2.4: rows 2 and 3, blended at 0.4. Positions outside
// the grid take the edge value.
float GainTableMap::Gain(double h, double v, float weight) const {
    double y = ClampOrLow((v - OriginV) / SpacingV, 0, PointsV - 1);
    double x = ClampOrLow((h - OriginH) / SpacingH, 0, PointsH - 1);
    auto y0 = static_cast<int32_t>(y), x0 = static_cast<int32_t>(x);
    int32_t y1 = std::min(y0 + 1, PointsV - 1), x1 = std::min(x0 + 1, PointsH - 1);
    auto fy = static_cast<float>(y - y0), fx = static_cast<float>(x - x0);

    float z = static_cast<float>(TablePoints - 1) * static_cast<float>(ClampOrLow(weight, 0, 1));
    // Stops one short of the end so that base + 1 stays within the same corner's entries: with 5
    // points and weight 1, z0 is 3 and fz is 1, which yields the last entry.
    int32_t z0 = std::min(static_cast<int32_t>(z), TablePoints - 2);
    float fz = z - static_cast<float>(z0);
    auto at = [&](int32_t row, int32_t column) {
        size_t base = (static_cast<size_t>(row) * PointsH + column) * TablePoints + z0;
        float g0 = Table[base], g1 = Table[base + 1];
        return g0 + (g1 - g0) * fz;
    };
    float top = at(y0, x0) + (at(y0, x1) - at(y0, x0)) * fx;
    float bottom = at(y1, x0) + (at(y1, x1) - at(y1, x0)) * fx;
    return top + (bottom - top) * fy;
}

// The smallest and largest channel count as fourth and fifth inputs. The sum is not clamped here;
// Gain does that.
float GainTableMap::Weighted(float r, float g, float b) const {
    return Weights[0] * r + Weights[1] * g + Weights[2] * b + Weights[3] * std::min({r, g, b}) +
           Weights[4] * std::max({r, g, b});
}

}  // namespace velmaro::imports
