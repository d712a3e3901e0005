#include "core/analyze/FaceMeasure.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "core/analyze/HeadPitch.h"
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

// Mean linear luminance and chromaticity of a 5 x 5 patch of the crop.
struct Patch {
    double Luminance = 0;
    double Red = 0;     // (R - G) / (R + G + B): lips redder than skin, masks near 0 or below
    double Yellow = 0;  // (R + G - 2 B) / (R + G + B): skin high, white, grey and blue low
};

class CropPatches {
public:
    CropPatches(const imaging::Rgb& crop, const Landmarks& mesh, const imaging::Affine& sourceToCrop)
        : crop_(crop), mesh_(mesh), toCrop_(sourceToCrop) {}

    // The patch around a point of the crop.
    Patch At(double u, double v) const {
        Patch p;
        double r = 0, g = 0, b = 0;
        const auto cx = static_cast<int32_t>(std::floor(u)), cy = static_cast<int32_t>(std::floor(v));
        for (int32_t y = cy - 2; y <= cy + 2; ++y) {
            for (int32_t x = cx - 2; x <= cx + 2; ++x) {
                const size_t i = static_cast<size_t>(std::clamp(y, 0, Side - 1)) * Side + std::clamp(x, 0, Side - 1);
                using imaging::Srgb;
                p.Luminance += 0.2126 * Srgb::ToLinear(crop_.R[i]) + 0.7152 * Srgb::ToLinear(crop_.G[i]) +
                               0.0722 * Srgb::ToLinear(crop_.B[i]);
                r += crop_.R[i];
                g += crop_.G[i];
                b += crop_.B[i];
            }
        }
        p.Luminance /= 25;
        const double sum = std::max(1e-3, r + g + b);
        p.Red = (r - g) / sum;
        p.Yellow = (r + g - 2 * b) / sum;
        return p;
    }
    // The patch halfway between two mesh points.
    Patch Between(int a, int b) const {
        const auto [u, v] = toCrop_.Apply((mesh_.X[a] + static_cast<double>(mesh_.X[b])) * 0.5,
                                          (mesh_.Y[a] + static_cast<double>(mesh_.Y[b])) * 0.5);
        return At(u, v);
    }
    Patch On(int a) const { return Between(a, a); }

private:
    const imaging::Rgb& crop_;
    const Landmarks& mesh_;
    imaging::Affine toCrop_;
};

double Clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// Dark glasses: the whites beside the irises are as dark as the irises and far darker
// than the skin between the brows. Open eyes keep some contrast there even deep in
// shadow or on dark skin (measured 1.7 to 5.7 times the iris); a lens is one flat
// dark. Half of each score at a white of 0.15 of the skin and of 1.4 of the iris.
double EyeCover(const CropPatches& patches) {
    double white = 0;
    for (const auto& [iris, corner] : {std::pair{468, 33}, {468, 133}, {473, 362}, {473, 263}})
        white = std::max(white, patches.Between(iris, corner).Luminance);
    const double iris = std::max(1e-4, std::min(patches.On(468).Luminance, patches.On(473).Luminance));
    const double skin = std::max({1e-4, patches.On(151).Luminance, patches.On(9).Luminance});
    const double dark = Clamp01(1 - white / skin / 0.3);
    const double flat = Clamp01(1 - (white / iris - 1) / 0.8);
    return std::min(dark, flat);
}

// A mask: the lips do not stand out from the chin, and the chin has no skin hue.
// Lips are redder than the chin (a beard's included); skin of any tone is clearly
// yellow against blue (0.1 to 0.2 of the channel sum), white, grey, black and blue
// masks are not. Half the score at a yellow of 0.06.
double LowerFaceCover(const CropPatches& patches) {
    const Patch chin = patches.Between(17, 152);
    const double lips = std::max(patches.Between(0, 13).Red, patches.Between(14, 17).Red) - chin.Red;
    if (lips >= 0.015) return 0;
    return Clamp01(1 - chin.Yellow / 0.12);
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
    const CropPatches patches(crop, mesh, cropToSource.Inverse());
    quality.EyeCover = EyeCover(patches);
    quality.LowerFaceCover = LowerFaceCover(patches);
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
    metrics.PitchDeg = HeadPitch::AlongSight(m) + HeadPitch::SightRise(head.EyeMidY, source.Width(), source.Height());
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
    metrics.EyeCover = quality.EyeCover;
    metrics.LowerFaceCover = quality.LowerFaceCover;
    return metrics;
}

}  // namespace velmaro::analyze
