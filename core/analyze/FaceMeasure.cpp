#include "core/analyze/FaceMeasure.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/imaging/Srgb.h"
#include "core/imaging/Warp.h"

namespace velmaro::analyze {
namespace {

constexpr int32_t Side = 192;

// Mesh differences are float32, widened for the rest.
double Diff(float a, float b) {
    return static_cast<double>(a - b);
}

double Ear(const Landmarks& m, int p0, int p1, int p2, int p3, int p4, int p5) {
    const float lids = m.Dist(p1, p5) + m.Dist(p2, p4);
    return lids / (std::max(0.001, static_cast<double>(m.Dist(p0, p3))) * 2);
}

// Grey of the crop's encoded values.
std::vector<float> Grey(const imaging::Rgb& crop) {
    std::vector<float> g(crop.R.size());
    for (size_t i = 0; i < g.size(); ++i)
        g[i] = 0.299f * crop.R[i] + 0.587f * crop.G[i] + 0.114f * crop.B[i];
    return g;
}

float At(const std::vector<float>& plane, int32_t x, int32_t y) {
    return plane[static_cast<size_t>(y) * Side + x];
}

// Variance of the Laplacian (grey in 0..255) over the two 21 x 41 eye windows.
double EyeSharpness(const std::vector<float>& g) {
    double n = 0, sum = 0, squares = 0;
    for (int32_t c : {64, 128}) {
        for (int32_t y = 56; y <= 76; ++y) {
            for (int32_t x = c - 20; x <= c + 20; ++x) {
                const float lap =
                    (At(g, x - 1, y) + At(g, x + 1, y) + At(g, x, y - 1) + At(g, x, y + 1) - 4 * At(g, x, y)) * 255.0f;
                n += 1;
                sum += lap;
                squares += static_cast<double>(lap) * lap;
            }
        }
    }
    return squares / n - (sum / n) * (sum / n);
}

double Cheek(const std::vector<float>& g, int32_t c) {
    double sum = 0;
    for (int32_t y = 106; y <= 127; ++y) {
        for (int32_t x = c - 10; x <= c + 10; ++x)
            sum += At(g, x, y);
    }
    return sum / (22 * 21);
}

void FaceRegion(const imaging::Rgb& crop, FaceQuality& quality) {
    int64_t count = 0, high = 0, low = 0;
    double luminance = 0;
    for (int32_t y = 22; y <= 135; ++y) {
        if (y >= 45 && y <= 79) continue;  // the eye band
        for (int32_t x = 48; x <= 144; ++x) {
            const size_t i = static_cast<size_t>(y) * Side + x;
            const float r = crop.R[i], g = crop.G[i], b = crop.B[i];
            if (r >= 0.98039216f || g >= 0.98039216f || b >= 0.98039216f) ++high;
            if (r <= 0.019607844f && g <= 0.019607844f && b <= 0.019607844f) ++low;
            using imaging::Srgb;
            luminance += 0.2126 * Srgb::ToLinear(r) + 0.7152 * Srgb::ToLinear(g) + 0.0722 * Srgb::ToLinear(b);
            ++count;
        }
    }
    quality.FaceLstar = imaging::Srgb::Lstar(luminance / static_cast<double>(count));
    quality.ClipHigh = static_cast<double>(high) / static_cast<double>(count);
    quality.ClipLow = static_cast<double>(low) / static_cast<double>(count);
}

// Share of pixels around the irises that look like reflections (white or bluish).
double Glare(const imaging::Rgb& crop) {
    int64_t counted = 0, glare = 0;
    for (int32_t c : {64, 128}) {
        for (int32_t y = 48; y <= 84; ++y) {
            for (int32_t x = c - 30; x <= c + 30; ++x) {
                if ((y - 66) * (y - 66) + (x - c) * (x - c) < 144) continue;
                const size_t i = static_cast<size_t>(y) * Side + x;
                const float r = crop.R[i], g = crop.G[i], b = crop.B[i];
                ++counted;
                if (std::min({r, g, b}) >= 0.92f || (b > 0.3f && b > r + 0.08f && b > g + 0.06f)) ++glare;
            }
        }
    }
    return static_cast<double>(glare) / static_cast<double>(std::max<int64_t>(1, counted));
}

}  // namespace

double FaceMeasure::Lstar(double x) {
    const double y = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    return y > 0.008856 ? 116 * std::cbrt(y) - 16 : 903.3 * y;
}

FaceQuality FaceMeasure::Quality(const imaging::SourceImage& source, const Landmarks& mesh, const HeadGeometry& head,
                                 double roll) {
    const float d = mesh.Dist(468, 473);
    if (d < 4) return FaceQuality{0, 0, FaceMetrics::NaN, 0, 0, 0};
    using imaging::Affine;
    const Affine cropToSource = Affine::Translate(-96, -66)
                                    .Then(Affine::RotateScale(roll * 180 / std::numbers::pi, d * 0.015625))
                                    .Then(Affine::Translate(head.EyeMidX, head.EyeMidY));
    const imaging::Rgb crop = imaging::Warp::Apply(source, cropToSource, Side, Side).Image;
    const std::vector<float> g = Grey(crop);

    FaceQuality quality;
    quality.EyeSharpness = EyeSharpness(g);
    quality.CheekDifference = Lstar(Cheek(g, 60)) - Lstar(Cheek(g, 132));
    FaceRegion(crop, quality);
    quality.Glare = Glare(crop);
    return quality;
}

FaceMetrics FaceMeasure::Measure(const imaging::SourceImage& source, const Landmarks& mesh, const HeadGeometry& head) {
    const double roll = std::atan2(Diff(mesh.Y[473], mesh.Y[468]), Diff(mesh.X[473], mesh.X[468]));
    using imaging::Affine;
    const Landmarks m = mesh.Transform(
        Affine::Translate(-head.EyeMidX, -head.EyeMidY).Then(Affine::RotateScale(-roll * 180 / std::numbers::pi, 1)));
    const auto& X = m.X;
    const auto& Y = m.Y;
    const auto& Z = m.Z;

    FaceMetrics metrics;
    metrics.RollDeg = roll * 180 / std::numbers::pi;
    metrics.YawDeg = std::atan2(Diff(Z[454], Z[234]), Diff(X[454], X[234])) * 180 / std::numbers::pi;
    metrics.PitchDeg = std::atan2(Diff(Z[152], Z[10]), Diff(Y[152], Y[10])) * 180 / std::numbers::pi - 10;
    metrics.EarA = Ear(m, 33, 160, 158, 133, 153, 144);
    metrics.EarB = Ear(m, 263, 387, 385, 362, 380, 373);
    const double h = std::max(1.0f, Y[152] - Y[10]);
    metrics.MouthGap = std::max(0.0, Diff(Y[14], Y[13])) / h;
    metrics.SmileLift = static_cast<double>((Y[61] + Y[291]) * 0.5f - (Y[14] + Y[13]) * 0.5f) / h;
    metrics.GazeH = (Diff(X[468], X[33]) / std::max(0.001, Diff(X[133], X[33])) - 0.5 +
                     Diff(X[473], X[362]) / std::max(0.001, Diff(X[263], X[362])) - 0.5) *
                    0.5;
    const float offsets = ((Y[468] - (Y[33] + Y[133]) * 0.5f) + (Y[473] - (Y[362] + Y[263]) * 0.5f)) * 0.5f;
    const float eyeWidth = (m.Dist(33, 133) + m.Dist(362, 263)) * 0.5f;
    metrics.GazeV = static_cast<double>(offsets) / std::max(1.0f, eyeWidth);

    const FaceQuality quality = Quality(source, mesh, head, roll);
    metrics.EyeSharpness = quality.EyeSharpness;
    metrics.ShadowDeltaL = quality.CheekDifference;
    metrics.FaceLstar = quality.FaceLstar;
    metrics.FaceClipHigh = quality.ClipHigh;
    metrics.FaceClipLow = quality.ClipLow;
    metrics.LensGlare = quality.Glare;
    return metrics;
}

}  // namespace velmaro::analyze
