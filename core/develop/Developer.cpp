/*
 * Estimates white balance and exposure of a portrait from a grid of sampled pixels, and applies
 * such parameters to the image planes. Estimate sorts the samples into skin and backdrop, Balance
 * derives the red and blue gains, and the exposure is then worked out from the skin as it looks
 * after those gains. Apply takes the resulting parameters, folds gains and exposure into one
 * factor per channel and finishes with Tone. PredictFaceLstar shares the target and the exposure
 * limit with Estimate, but it sees no pixels and so leaves out the highlight limit.
 */
#include "core/develop/Developer.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "base/Errors.h"
#include "base/Rounding.h"
#include "core/develop/FaceRegions.h"
#include "core/imaging/Mask.h"
#include "core/imaging/Par.h"
#include "core/imaging/Srgb.h"

namespace velmaro::develop {
namespace {

using imaging::Srgb;

// A clamp whose crossed bounds (a negative limit in the options) are the caller's
// error rather than undefined behaviour.
template <typename T>
T CheckedClamp(T value, T low, T high) {
    if (low > high) throw ArgumentError("sınırlar ters: en küçük değer en büyükten büyük");
    return std::clamp(value, low, high);
}

// Stops needed to bring one L* to another: the base-2 logarithm of the ratio of their linear
// light. A ratio of 4 is 2 stops, which the default MaxEv cuts to 1.5. The small floor keeps a
// black face from dividing by zero.
double ExposureEv(double target, double before, double maxEv) {
    const double ratio = Srgb::LinFromLstar(target) / std::max(0.000001, Srgb::LinFromLstar(before));
    return CheckedClamp(std::log2(ratio), -maxEv, maxEv);
}

// Grid distance that keeps the sample count near 200000 whatever the image size: 4000 x 3000
// pixels give sqrt(60), about 7.7, so every 7th pixel in both directions. The minimum of 1 matters
// because a step of 0 would keep the sampling loops from advancing.
int32_t SampleStep(const imaging::Rgb& image) {
    const double pixels = static_cast<double>(image.Width) * static_cast<double>(image.Height);
    return std::max(1, TruncateToInt32(std::sqrt(pixels / 200000.0)));
}

// What the sampling grid saw of the face and the backdrop, in linear light.
struct Samples {
    // Summed in double, as a float total over this many small values would lose precision.
    std::array<double, 3> SkinSum{};
    int64_t SkinCount = 0;
    // The largest channel of each skin sample; Estimate reads a high percentile from it to limit
    // the exposure.
    std::vector<float> SkinHighlights;
    // The three backdrop lists grow together, one entry per sample. Median later sorts each on its
    // own, after which equal positions no longer belong to the same pixel.
    std::vector<float> BackdropR;
    std::vector<float> BackdropG;
    std::vector<float> BackdropB;
};

// Puts each grid pixel into one of three groups: skin inside the face oval but outside eyes, lips
// and brows; backdrop well above or beside the head; and the rest, which is dropped.
Samples Sample(const imaging::Rgb& image, const imaging::Landmarks& mesh, const imaging::Plane* coverage) {
    const int32_t w = image.Width;
    const int32_t h = image.Height;
    const imaging::Plane oval = FaceRegions::Fill(w, h, mesh, {FaceRegions::FaceOval()});
    const imaging::Plane excluded = FaceRegions::Fill(w, h, mesh, FaceRegions::Features());
    const auto [x0, y0, x1, y1] = mesh.Bounds(468);
    const float fw = x1 - x0;
    const float fh = y1 - y0;
    const float cx = (x0 + x1) * 0.5f;
    // y grows downwards, so this row lies 0.45 face heights above the mesh box. A box from y 400
    // to 800 gives 220, and rows above that count as backdrop.
    const float aboveHead = y0 - 0.45f * fh;
    // Horizontal distance from the face centre, 1.62 face widths: a face 300 pixels wide needs 486
    // pixels on either side.
    const float besideHead = fw * 0.9f * 1.8f;

    const int32_t step = SampleStep(image);
    Samples s;
    for (int32_t y = 0; y < h; y += step) {
        for (int32_t x = 0; x < w; x += step) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
            if (coverage && (*coverage)[i] < 1.0f) continue;
            const float r = Srgb::ToLinear(image.R[i]);
            const float g = Srgb::ToLinear(image.G[i]);
            const float b = Srgb::ToLinear(image.B[i]);
            const auto fx = static_cast<float>(x);
            const auto fy = static_cast<float>(y);
            if (oval[i] > 0.0f && excluded[i] <= 0.0f) {
                s.SkinSum[0] += r;
                s.SkinSum[1] += g;
                s.SkinSum[2] += b;
                ++s.SkinCount;
                s.SkinHighlights.push_back(std::max({r, g, b}));
            } else if (fy < aboveHead || (fy < y1 && std::fabs(fx - cx) > besideHead)) {
                // The area beside the head counts only down to the lower edge of the mesh box,
                // since shoulders can reach far to the side below it.
                s.BackdropR.push_back(r);
                s.BackdropG.push_back(g);
                s.BackdropB.push_back(b);
            }
        }
    }
    return s;
}

// Linear R, G, B summed over every stride-th pixel in flat order.
std::array<float, 3> GreyWorld(const imaging::Rgb& image, size_t stride) {
    // The sums are not divided by the pixel count: Balance uses only the ratios between the
    // channels, which a common divisor would not change.
    std::array<double, 3> sum{};
    for (size_t i = 0; i < image.R.size(); i += stride) {
        sum[0] += Srgb::ToLinear(image.R[i]);
        sum[1] += Srgb::ToLinear(image.G[i]);
        sum[2] += Srgb::ToLinear(image.B[i]);
    }
    return {static_cast<float>(sum[0]), static_cast<float>(sum[1]), static_cast<float>(sum[2])};
}

struct WhiteBalance {
    float R = 1;
    float B = 1;
    std::string Mode = "none";
};

// Takes a reference assumed to be neutral and finds the gains that make its channels equal. The
// backdrop serves only when it is nearly colourless and not too dark; otherwise the average of the
// whole image does, with a tighter limit by default because it is the weaker evidence.
WhiteBalance Balance(const imaging::Rgb& image, const std::optional<std::array<float, 3>>& backdrop,
                     const std::array<float, 3>& skin, const DevelopOptions& o) {
    WhiteBalance wb;
    std::array<float, 3> ref{};
    if (backdrop && Developer::Chroma(*backdrop) < 0.25f && Developer::Luma(*backdrop) > 0.05f) {
        wb.Mode = "backdrop";
        ref = *backdrop;
    } else {
        wb.Mode = "grey-world";
        ref = GreyWorld(image, static_cast<size_t>(7) * static_cast<size_t>(SampleStep(image)));
    }
    const float a = (ref[0] + ref[1] + ref[2]) / 3.0f;
    float gr = 1;
    float gg = 1;
    float gb = 1;
    // A reference without light in every channel (a black frame) has no colour cast
    // to remove; its gains would be 0 / 0.
    if (a > 0.0f && ref[0] > 0.0f && ref[1] > 0.0f && ref[2] > 0.0f) {
        gr = a / ref[0];
        gg = a / ref[1];
        gb = a / ref[2];
    }
    // Dividing by the green gain fixes green at 1, so the balance needs only red and blue. A
    // reference of 0.5, 0.4, 0.4 gives a red gain of 0.8 and a blue gain of 1.
    gr /= gg;
    gb /= gg;
    const bool backdropMode = wb.Mode == "backdrop";
    const auto k = static_cast<float>(backdropMode ? o.MaxWbCorrection : o.MaxGreyWorldCorrection);
    const float cr = CheckedClamp(gr, 1.0f - k, 1.0f + k);
    const float cb = CheckedClamp(gb, 1.0f - k, 1.0f + k);
    wb.R = cr;
    wb.B = cb;
    // A grey-world gain that hits its limit suggests that the scene itself is coloured, so both
    // gains are dropped rather than half applied: with the limit 0.12, a red gain of 1.2 ends as
    // 1. A backdrop gain that hits its limit stays at the limit.
    if (!backdropMode && (std::fabs(cr - gr) > 0.0001f || std::fabs(cb - gb) > 0.0001f)) {
        wb.R = 1;
        wb.B = 1;
        wb.Mode = "camera (grey-world sınırda)";
    }
    // The balance must not make the skin cooler than allowed.
    if (!(wb.R * skin[0] >= skin[1]) || !(skin[1] >= 0.95f * wb.B * skin[2])) {
        // Both gains move halfway to 1, so 0.8 becomes 0.9. The negated comparisons above send NaN
        // this way too.
        wb.R = (wb.R + 1.0f) / 2.0f;
        wb.B = (wb.B + 1.0f) / 2.0f;
        wb.Mode += "+skin-limited";
    }
    return wb;
}

// Guards the flat indexing of the callers. Planes longer than width times height are accepted;
// shorter ones or a negative size are an argument error.
void CheckPlanes(const imaging::Rgb& image) {
    const size_t pixels = static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height);
    if (image.Width < 0 || image.Height < 0 || image.R.size() < pixels || image.G.size() < pixels ||
        image.B.size() < pixels) {
        throw ArgumentError("görüntü düzlemleri boyuta uymuyor");
    }
}

}  // namespace

// With the default options L* 55 aims at 66, 70 stays 70 and 80 aims at 76. Inside the band the
// input comes back bit for bit, and the callers rely on this when they test for a change with an
// exact comparison.
double Developer::ExposureTarget(double faceLstar, const DevelopOptions& options) {
    if (faceLstar < options.FaceLstarMin) {
        return std::max(options.FaceLstarLift, options.FaceLstarMin);
    }
    return std::min(faceLstar, options.FaceLstarMax);
}

double Developer::PredictFaceLstar(double faceLstar, const std::optional<DevelopOptions>& options) {
    const DevelopOptions o = options.value_or(DevelopOptions{});
    if (std::isnan(faceLstar) || !o.AutoExposure) {
        return faceLstar;
    }
    const double target = ExposureTarget(faceLstar, o);
    if (target == faceLstar) {
        return faceLstar;
    }
    return Srgb::Lstar(std::exp2(ExposureEv(target, faceLstar, o.MaxEv)) * Srgb::LinFromLstar(faceLstar));
}

DevelopParams Developer::Estimate(const imaging::Rgb& image, const imaging::Landmarks& mesh,
                                  const imaging::Plane* coverage, const std::optional<DevelopOptions>& options) {
    const DevelopOptions o = options.value_or(DevelopOptions{});
    CheckPlanes(image);
    // Sample reads the coverage with the same flat index as the image, so a shorter plane would be
    // read past its end.
    if (coverage && coverage->size() < image.R.size()) throw ArgumentError("kapsama düzlemi boyuta uymuyor");
    Samples s = Sample(image, mesh, coverage);

    // Fallback skin tone for a face without samples. It keeps the skin check in Balance and the
    // lightness computable, while the exposure stays at 0 in that case.
    std::array<float, 3> skin{0.3f, 0.25f, 0.2f};
    if (s.SkinCount > 0) {
        for (size_t c = 0; c < 3; ++c)
            skin[c] = static_cast<float>(s.SkinSum[c] / static_cast<double>(s.SkinCount));
    }
    float p95 = 0;
    if (s.SkinHighlights.size() > 20) {
        std::sort(s.SkinHighlights.begin(), s.SkinHighlights.end());
        // Since the factor is below 1, the index stays inside the list: 100 samples give index 95.
        // With 20 samples or fewer p95 stays 0, which switches the highlight limit off.
        const double at = static_cast<double>(s.SkinHighlights.size()) * 0.95;
        p95 = s.SkinHighlights[static_cast<size_t>(TruncateToInt64(at))];
    }
    std::optional<std::array<float, 3>> backdrop;
    // A smaller backdrop is treated as none at all. The medians keep a few stray objects from
    // shifting its colour.
    if (s.BackdropR.size() > 200) {
        backdrop = std::array<float, 3>{Median(s.BackdropR), Median(s.BackdropG), Median(s.BackdropB)};
    }

    WhiteBalance wb;
    if (o.AutoWb) wb = Balance(image, backdrop, skin, o);
    // Exposure is judged on the balanced skin, so the white balance has to be settled first.
    const double luma = Luma({wb.R * skin[0], skin[1], wb.B * skin[2]});
    const double before = Srgb::Lstar(luma);
    double ev = 0;
    std::string exposureMode = "none";
    if (o.AutoExposure && s.SkinCount > 0) {
        const double target = ExposureTarget(before, o);
        if (target != before) {
            exposureMode = "face-lstar";
            // The highlight limit only reduces a lift: p95 of 0.8 allows at most log2(1.15 / 0.8),
            // about 0.52 stops. When p95 is already above 1.15 the lift becomes 0 and does not
            // turn into darkening.
            ev = ExposureEv(target, before, o.MaxEv);
            // The brightest skin stays below 1.15 in linear light.
            if (ev > 0 && p95 > 0) ev = std::min(ev, std::max(0.0, std::log2(1.15 / p95)));
        }
    }
    const double after = Srgb::Lstar(std::exp2(ev) * luma);

    DevelopParams params;
    params.GainR = wb.R;
    params.GainG = 1;
    params.GainB = wb.B;
    params.ExposureEv = ev;
    params.Contrast = o.Contrast;
    params.HighlightShoulder = 0.8;
    params.WbMode = wb.Mode;
    params.ExposureMode = exposureMode;
    params.FaceLstarBefore = Rounding::ToDecimals(before, 2);
    params.FaceLstarAfter = Rounding::ToDecimals(after, 2);
    // Reported whenever a backdrop was found, even if Balance rejected it, and as measured before
    // the gains.
    if (backdrop) {
        params.BackgroundRgb = std::vector<double>{};
        for (const float v : *backdrop)
            params.BackgroundRgb->push_back(Rounding::ToDecimals(Srgb::ToSrgb(v), 4));
    }
    return params;
}

void Developer::Apply(imaging::Rgb& image, const DevelopParams& params) {
    CheckPlanes(image);
    const auto k = static_cast<float>(std::exp2(params.ExposureEv));
    const std::array<float, 3> gain{k * params.GainR, k * params.GainG, k * params.GainB};
    // The largest gain shows how far a full-scale input can be pushed. All channels share the
    // white point derived from it; at 1 or below, Tone skips the shoulder.
    const float top = std::max({gain[0], gain[1], gain[2]});
    const float whitePoint = top > 1.0f ? Srgb::ToSrgb(top) : 1.0f;
    const auto shoulder = static_cast<float>(params.HighlightShoulder);
    const auto contrast = static_cast<float>(params.Contrast);
    const auto w = static_cast<size_t>(image.Width);
    const std::array<float*, 3> planes{image.R.data(), image.G.data(), image.B.data()};
    // Each value: to linear light, gain, back to sRGB, tone; a piece at a time, so
    // that the piece stays in the cache between the steps.
    constexpr size_t Piece = 4096;
    imaging::Par::Rows(image.Height, [&](int32_t from, int32_t to) {
        const size_t end = static_cast<size_t>(to) * w;
        for (size_t c = 0; c < 3; ++c) {
            for (size_t at = static_cast<size_t>(from) * w; at < end; at += Piece) {
                const std::span<float> values(planes[c] + at, std::min(Piece, end - at));
                Srgb::ToLinear(values);
                for (float& v : values)
                    v *= gain[c];
                Srgb::ToSrgb(values);
                for (float& v : values)
                    v = Tone(v, shoulder, contrast, whitePoint);
            }
        }
    });
}

// The contrast term is zero at 0, 0.5 and 1, so a positive c darkens the lower half and lightens
// the upper: with c 0.12, 0.25 drops by about 0.011. Clamping e leaves values above 1 unshifted
// for the shoulder to handle.
float Developer::Tone(float v, float s, float c, float wt) {
    if (c != 0.0f) {
        const float e = std::clamp(v, 0.0f, 1.0f);
        v = v + c * (e * e * (3.0f - 2.0f * e) - e);
    }
    if (wt > 1.0f && v > s) {
        // Rescales so that the shoulder is 0 and full scale is 1; s must therefore be below 1. The
        // curve leaves the shoulder with slope 1, so no edge shows, and reaches 1 at the white
        // point. With s 0.8 and wt 1.2, an input of 1.0 becomes 0.925 and 1.2 becomes 1.
        const float x = (v - s) / (1.0f - s);
        const float xw = (wt - s) / (1.0f - s);
        v = (1.0f - s) * x * (1.0f + x / (xw * xw)) / (1.0f + x) + s;
    }
    return std::clamp(v, 0.0f, 1.0f);
}

// An even count gives the upper of the two middle values: 1, 2, 3, 4 returns 3.
float Developer::Median(std::vector<float>& values) {
    if (values.empty()) throw ArgumentError("boş listenin ortancası yok");
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

float Developer::Luma(const std::array<float, 3>& rgb) {
    return 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
}

// Relative to the brightest channel, so it does not depend on exposure: 0.5, 0.4, 0.4 gives 0.2.
float Developer::Chroma(const std::array<float, 3>& rgb) {
    const float high = std::max({rgb[0], rgb[1], rgb[2]});
    if (high <= 0.0f) return 0.0f;
    return (high - std::min({rgb[0], rgb[1], rgb[2]})) / high;
}

}  // namespace velmaro::develop
