/*
 * Tones a decoded 16-bit RAW frame in place. Apply turns each sample linear through a table,
 * multiplies by the exposure and, where the DNG has one, the local gain, then runs the pixel
 * through a tone curve and encodes it as sRGB again. The curve is the DNG profile's or the
 * built-in one; CurveLut samples it once per image into a table that Curve interpolates. The
 * tables are finished before the parallel loop starts and are only read inside it.
 */
#include "core/import/RawRender.h"

#include "base/Errors.h"
#include "base/Rounding.h"
#include "core/imaging/Par.h"
#include "core/imaging/Srgb.h"
#include "core/import/RecordText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmaro::imports {
namespace {

// Counts intervals, so a table has 4097 entries and the entry after any interval's start exists.
constexpr int32_t LutSteps = 4096;

std::vector<float> MakeBaseCurve() {
    // Flat x, y pairs: 0.1 maps to 0.235, for example. The x values must rise strictly, since
    // Tangents divides by their differences.
    return {0,     0,      0.005f, 0.004f, 0.01f, 0.009f, 0.02f, 0.021f, 0.03f, 0.042f, 0.05f, 0.1f,
            0.07f, 0.155f, 0.1f,   0.235f, 0.13f, 0.31f,  0.15f, 0.36f,  0.2f,  0.47f,  0.25f, 0.56f,
            0.3f,  0.63f,  0.35f,  0.7f,   0.45f, 0.79f,  0.55f, 0.86f,  0.7f,  0.93f,  1,     1};
}

// A linear value back to a 16-bit sRGB-encoded sample, truncated and saturated (NaN gives 0).
uint16_t ToSample(float linear) {
    // The added 0.5 turns truncation into rounding: an encoded 0.5 gives 32767.5 + 0.5 = 32768.
    int32_t value = TruncateToInt32(imaging::Srgb::ToSrgb(linear) * 65535.0f + 0.5f);
    return static_cast<uint16_t>(std::clamp(value, 0, 65535));
}

// The map's (h, v) for an output pixel's (u, v) in the file's orientation.
void MapCoordinates(int32_t orientation, double u, double v, double& mapH, double& mapV) {
    // The codes are LibRaw's flips, not EXIF numbers. With flip 6 the output's top-left corner
    // (0,0) reads the map at (0,1), the bottom-left of the stored picture.
    switch (orientation) {
        case 3: mapH = 1 - u, mapV = 1 - v; break;
        case 5: mapH = 1 - v, mapV = u; break;
        case 6: mapH = v, mapV = 1 - u; break;
        default: mapH = u, mapV = v; break;
    }
}

// Fritsch–Carlson tangents for a monotone cubic through the points.
std::vector<double> Tangents(const std::vector<double>& x, const std::vector<double>& y) {
    // Needs at least two points, or n - 1 and d[n - 2] would leave the arrays; CurveLut checks
    // this.
    size_t n = x.size();
    std::vector<double> d(n - 1), m(n);
    for (size_t i = 0; i + 1 < n; ++i) {
        d[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
    }
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    for (size_t i = 1; i + 1 < n; ++i) {
        // Where the slope changes sign or is flat the tangent is 0, so the curve does not
        // overshoot a peak; elsewhere it is the mean of both slopes.
        m[i] = d[i - 1] * d[i] <= 0 ? 0 : (d[i - 1] + d[i]) * 0.5;
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        if (d[i] == 0) {
            // A level segment stays level only with zero tangents at both ends.
            m[i] = m[i + 1] = 0;
            continue;
        }
        double a = m[i] / d[i], b = m[i + 1] / d[i], s = a * a + b * b;
        // Keeps the tangent pair within a circle of radius 3, which is enough for a monotone
        // segment. With a = b = 3, s is 18 and t about 0.707, so both shrink to about 2.12 times
        // the slope. Shrinking cannot spoil the segment handled before.
        if (s > 9) {
            double t = 3 / std::sqrt(s);
            m[i] = d[i] * a * t;
            m[i + 1] = d[i] * b * t;
        }
    }
    return m;
}

}  // namespace

std::string ToText(const RawRenderInfo& info) {
    return "RawRenderInfo { ExposureEv = " + RecordText(info.ExposureEv) + ", ToneCurve = " + info.ToneCurve +
           ", GainTableMap = " + RecordText(info.GainTableMap) + " }";
}

const std::vector<float>& RawRender::BaseCurve() {
    static const std::vector<float> curve = MakeBaseCurve();
    return curve;
}

std::vector<float> RawRender::BuildLin16() {
    // One entry for each 16-bit value, so a sample can index the table without a check.
    std::vector<float> table(65536);
    for (size_t i = 0; i < table.size(); ++i) {
        double v = static_cast<double>(i) / 65535;
        table[i] = static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return table;
}

const std::vector<float>& RawRender::Lin16() {
    static const std::vector<float> table = BuildLin16();
    return table;
}

RawRender::Lut RawRender::CurveLut(const std::vector<float>& points) {
    // Integer division ignores an odd value left at the end.
    size_t n = points.size() / 2;
    if (n < 2) {
        throw ArgumentError("a tone curve needs at least two points");
    }
    std::vector<double> x(n), y(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = points[2 * i];
        y[i] = points[2 * i + 1];
    }
    std::vector<double> m = Tangents(x, y);
    Lut lut(LutSteps + 1);
    size_t j = 0;
    for (int32_t k = 0; k <= LutSteps; ++k) {
        double at = static_cast<double>(k) / LutSteps;
        // The positions only rise, so j never has to go back; it stops at the last segment.
        while (j < n - 2 && at > x[j + 1]) {
            ++j;
        }
        double h = x[j + 1] - x[j];
        // Clamping holds the end values for positions outside the points.
        double t = std::clamp((at - x[j]) / h, 0.0, 1.0);
        // Cubic Hermite form: t = 0 gives y[j], t = 1 gives y[j + 1], and h scales the tangents to
        // the segment's length.
        double value = (1 + 2 * t) * (1 - t) * (1 - t) * y[j] + t * (1 - t) * (1 - t) * h * m[j] +
                       t * t * (3 - 2 * t) * y[j + 1] + t * t * (t - 1) * h * m[j + 1];
        lut[k] = static_cast<float>(std::clamp(value, 0.0, 1.0));
    }
    return lut;
}

float RawRender::Curve(const Lut& lut, float x) {
    if (!(x > 0)) {
        return 0;  // also NaN, which must never become an index
    }
    if (x >= 1) {
        return lut[LutSteps];
    }
    // For x = 0.3, t is about 1228.8, so the result lies 0.8 of the way from entry 1228 to 1229.
    float t = x * static_cast<float>(LutSteps);
    auto i = static_cast<int32_t>(t);
    return lut[i] + (t - static_cast<float>(i)) * (lut[i + 1] - lut[i]);
}

// Curves only the outer two channels and keeps the middle one at the same relative place between
// them, which limits hue shifts. With 0.8, 0.5 and 0.2 the middle ends halfway between the new
// ends.
void RawRender::Tone3(const Lut& lut, float& hi, float& mid, float& lo) {
    float newHi = Curve(lut, hi), newLo = Curve(lut, lo);
    // Must run before hi and lo are overwritten. Equal ends would divide by zero, so all three
    // then take the same value.
    mid = hi > lo ? (newHi - newLo) * (mid - lo) / (hi - lo) + newLo : newHi;
    hi = newHi;
    lo = newLo;
}

// Finds the order of the channels and passes them by reference as highest, middle and lowest, so
// the results land back in the right channels.
void RawRender::ToneRgb(const Lut& lut, float& r, float& g, float& b) {
    if (r >= g) {
        if (g > b) {
            Tone3(lut, r, g, b);
        } else if (b > r) {
            Tone3(lut, b, r, g);
        } else if (b > g) {
            Tone3(lut, r, b, g);
        } else {
            // Here g equals b and neither exceeds r, so two lookups are enough.
            r = Curve(lut, r);
            g = b = Curve(lut, g);
        }
    } else if (r >= b) {
        Tone3(lut, g, r, b);
    } else if (b > g) {
        Tone3(lut, b, g, r);
    } else {
        Tone3(lut, g, b, r);
    }
}

RawRenderInfo RawRender::Apply(RawPixels& image, const std::optional<DngRenderTags>& tags, int32_t orientation) {
    // Negative sizes count as zero before the cast, which would otherwise make them huge.
    size_t pixels = static_cast<size_t>(std::max(image.Width, 0)) * static_cast<size_t>(std::max(image.Height, 0));
    // The loop below uses raw pointers, so this is the one check that covers its accesses.
    if (image.Samples.size() < pixels * 3) {
        throw ArgumentError("RawRender: sample buffer smaller than the image");
    }
    const bool profileCurve = tags && tags->ToneCurve.has_value();
    const Lut lut = CurveLut(profileCurve ? *tags->ToneCurve : BaseCurve());
    const double exposure = tags ? std::clamp(tags->TotalExposure(), -MaxExposureEv, MaxExposureEv) : 0.0;
    // One EV doubles the light: +1 gives a factor of 2, -1 gives 0.5.
    const auto f0 = static_cast<float>(std::pow(2.0, exposure));
    const GainTableMap* gainMap = tags && tags->GainMap ? &*tags->GainMap : nullptr;
    const std::vector<float>& lin = Lin16();

    imaging::Par::Rows(image.Height, [&](int32_t fromRow, int32_t toRow) {
        for (int32_t y = fromRow; y < toRow; ++y) {
            uint16_t* row = image.Samples.data() + static_cast<size_t>(y) * image.Width * 3;
            for (int32_t x = 0; x < image.Width; ++x) {
                uint16_t* px = row + static_cast<size_t>(x) * 3;
                float r = lin[px[0]], g = lin[px[1]], b = lin[px[2]];
                float f = f0;
                if (gainMap != nullptr) {
                    double mapH = 0, mapV = 0;
                    // Samples at the pixel's centre: in a row 4 wide, x = 0 gives 0.125.
                    MapCoordinates(orientation, (x + 0.5) / image.Width, (y + 0.5) / image.Height, mapH, mapV);
                    // The weight uses the linear values before exposure is applied.
                    f = f0 * gainMap->Gain(mapH, mapV, gainMap->Weighted(r, g, b));
                }
                r *= f, g *= f, b *= f;
                ToneRgb(lut, r, g, b);
                px[0] = ToSample(r);
                px[1] = ToSample(g);
                px[2] = ToSample(b);
            }
        }
    });
    // Only the reported exposure is rounded; the pixels were toned with the full value.
    return RawRenderInfo{Rounding::ToDecimals(exposure, 3), profileCurve ? "dng-profile" : "velmaro-base",
                         gainMap != nullptr};
}

}  // namespace velmaro::imports
