/*
 * Converts between sRGB-encoded and linear values, and between luminance and L*. For inputs
 * strictly between 0 and 1, Decode and Encode interpolate in a float table; NaN, the lower end and
 * values from 1 upwards take separate branches before the look-up. EncodeExact fills the encode
 * table and also serves Encode from 1 upwards.
 */
#include "core/imaging/Srgb.h"

#include <cmath>
#include <vector>

namespace velmaro::imaging {

namespace {

constexpr int DecodeSteps = 4096;
constexpr int EncodeSteps = 65536;

const std::vector<float>& DecodeTable() {
    static const std::vector<float> table = [] {
        // One entry more than the steps, so that the last interval has an upper neighbour for
        // Interpolate.
        std::vector<float> values(DecodeSteps + 1);
        for (int i = 0; i <= DecodeSteps; ++i) {
            const double v = static_cast<double>(i) / DecodeSteps;
            values[i] = static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return values;
    }();
    return table;
}

const std::vector<float>& EncodeTable() {
    static const std::vector<float> table = [] {
        std::vector<float> values(EncodeSteps + 1);
        for (int i = 0; i <= EncodeSteps; ++i) {
            values[i] = Srgb::EncodeExact(static_cast<float>(i) / static_cast<float>(EncodeSteps));
        }
        return values;
    }();
    return table;
}

// Needs 0 <= x < 1. Both step counts are powers of two, so x * steps is exact and stays below
// steps, which keeps i + 1 inside the table. With 4096 steps, x = 0.5 gives i = 2048 and a
// fraction of 0.
float Interpolate(const std::vector<float>& table, float x, float steps) {
    const float t = x * steps;
    const int i = static_cast<int>(t);
    return (t - static_cast<float>(i)) * (table[i + 1] - table[i]) + table[i];
}

// The single-value and the in-place forms share these, so both give the same bits.
float Decode(const std::vector<float>& table, float x) {
    // NaN fails every comparison below and would reach the cast to int, which is undefined for it.
    if (std::isnan(x)) {
        return x;
    }
    if (x <= 0.0f) {
        return 0.0f;
    }
    if (x >= 1.0f) {
        if (x <= 1.0001f) {
            return 1.0f;
        }
        return static_cast<float>(std::pow((static_cast<double>(x) + 0.055) / 1.055, 2.4));
    }
    return Interpolate(table, x, static_cast<float>(DecodeSteps));
}

float Encode(const std::vector<float>& table, float x) {
    if (std::isnan(x)) {
        return x;
    }
    if (x <= 0.0f) {
        return 0.0f;
    }
    if (x >= 1.0f) {
        return Srgb::EncodeExact(x);
    }
    return Interpolate(table, x, static_cast<float>(EncodeSteps));
}

}  // namespace

float Srgb::ToLinear(float x) {
    return Decode(DecodeTable(), x);
}

float Srgb::ToSrgb(float x) {
    return Encode(EncodeTable(), x);
}

void Srgb::ToLinear(std::span<float> values) {
    const std::vector<float>& table = DecodeTable();
    for (float& v : values)
        v = Decode(table, v);
}

void Srgb::ToSrgb(std::span<float> values) {
    const std::vector<float>& table = EncodeTable();
    for (float& v : values)
        v = Encode(table, v);
}

float Srgb::EncodeExact(float x) {
    if (x <= 0.0031308f) {
        return x * 12.92f;
    }
    return static_cast<float>(std::pow(static_cast<double>(x), 0.4166666666666667) * 1.055 - 0.055);
}

double Srgb::Lstar(double y) {
    // The branches meet near L* 8: 0.008856 * 903.3 is about 8.0, which is why LinFromLstar
    // switches there.
    return y > 0.008856 ? 116.0 * std::cbrt(y) - 16.0 : y * 903.3;
}

double Srgb::LinFromLstar(double l) {
    if (l > 8.0) {
        return std::pow((l + 16.0) / 116.0, 3.0);
    }
    return l / 903.3;
}

}  // namespace velmaro::imaging
