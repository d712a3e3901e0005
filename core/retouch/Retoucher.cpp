/*
 * Retouches a portrait in place, in two separate passes. Apply copies the face's surroundings into
 * a small image, lets ApplyRoi smooth skin, sharpen features and heal spots there, and copies the
 * result back. ApplyLook works on the whole image: clarity and skin evening add up in one plane of
 * brightness changes, which the last loop applies together with contrast. Both passes take their
 * radii from the distance between landmarks 468 and 473, so the effect grows with the face, and
 * limit themselves with feathered masks filled from the mesh.
 */
#include "core/retouch/Retoucher.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "base/Rounding.h"
#include "core/develop/FaceRegions.h"
#include "core/imaging/Mask.h"
#include "core/imaging/Par.h"
#include "core/imaging/PlaneChecks.h"

namespace velmaro::retouch {
namespace {

using develop::FaceRegions;
using imaging::EachIndex;
using imaging::EachPixel;
using imaging::Img;
using imaging::Plane;
using imaging::Rgb;

// In pixels. A smaller face is left alone by ApplyRoi and ApplyLook; at 8 the radii derived from
// the distance already sit at their lower limits.
constexpr float MinIrisDistance = 8;

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

size_t Pixels(const Rgb& image) {
    return static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height);
}

// Called on entry by the methods below, because their loops index the planes without further
// checks.
void RequireImage(const Rgb& image) {
    imaging::RequireCovers(image.R, image.Width, image.Height);
    imaging::RequireCovers(image.G, image.Width, image.Height);
    imaging::RequireCovers(image.B, image.Width, image.Height);
}

// A box mean applied twice, a smoother kernel at the same cost.
Plane Blur2(const Plane& plane, int32_t w, int32_t h, int32_t r) {
    // With radius r a value spreads at most 2r pixels, which FaceCrop's margin builds on.
    return Img::Box(Img::Box(plane, w, h, r), w, h, r);
}

// Encoded luma of every pixel.
Plane LumaOf(const Rgb& image) {
    // The weights add up to 1, so adding the same amount to R, G and B changes the luma by just
    // that amount. SharpenLuma depends on this.
    Plane y(Pixels(image));
    EachIndex(image.Width, image.Height,
              [&](size_t i) { y[i] = 0.2126f * image.R[i] + 0.7152f * image.G[i] + 0.0722f * image.B[i]; });
    return y;
}

bool HasSpots(const RetouchParams& p) {
    return p.Spots && !p.Spots->empty();
}

}  // namespace

// Contrast, clarity and skin evening are not handled here; they belong to ApplyLook.
void Retoucher::Apply(Rgb& image, const imaging::Landmarks& mesh, const RetouchParams& params) {
    RequireImage(image);
    if (params.SkinSmooth <= 0 && params.EyeSharpen <= 0 && params.LipSharpen <= 0 && params.BrowSharpen <= 0 &&
        !HasSpots(params)) {
        return;
    }
    const int32_t w = image.Width;
    const int32_t h = image.Height;
    if (w < 1 || h < 1) return;
    const auto [x0, y0, x1, y1] = mesh.Bounds(468);
    // A margin of 12% of the face's longer side, room for the feathered mask edges. Bounds of 200
    // by 250 get 30 pixels on every side, cut off at the image's edges.
    const float m = 0.12f * std::max(x1 - x0, y1 - y0);
    const int32_t left = std::clamp(TruncateToInt32(x0 - m), 0, w - 1);
    const int32_t top = std::clamp(TruncateToInt32(y0 - m), 0, h - 1);
    // Since left is at most w - 1, the range left + 1 to w is valid and the region is at least one
    // pixel wide, even for a face outside the image. The same holds for its height.
    const int32_t right = std::clamp(TruncateToInt32(x1 + m), left + 1, w);
    const int32_t bottom = std::clamp(TruncateToInt32(y1 + m), top + 1, h);
    const int32_t rw = right - left;
    const int32_t rh = bottom - top;

    Rgb region(rw, rh);
    // One function for both directions, so the way back uses the same offsets as the way in.
    auto copyRows = [&](bool intoRegion) {
        for (int32_t y = 0; y < rh; ++y) {
            const size_t inImage = static_cast<size_t>(y + top) * static_cast<size_t>(w) + static_cast<size_t>(left);
            const size_t inRegion = static_cast<size_t>(y) * static_cast<size_t>(rw);
            for (auto [big, small] : {std::pair{&image.R, &region.R}, {&image.G, &region.G}, {&image.B, &region.B}}) {
                if (intoRegion) {
                    std::copy_n(big->begin() + static_cast<ptrdiff_t>(inImage), rw,
                                small->begin() + static_cast<ptrdiff_t>(inRegion));
                } else {
                    std::copy_n(small->begin() + static_cast<ptrdiff_t>(inRegion), rw,
                                big->begin() + static_cast<ptrdiff_t>(inImage));
                }
            }
        }
    };
    copyRows(true);
    const auto dx = static_cast<float>(-left);
    const auto dy = static_cast<float>(-top);
    const imaging::Landmarks local = mesh.Transform(imaging::Affine::Translate(dx, dy));
    // A copy, so the caller's spots keep their whole-image coordinates while these move with the
    // landmarks.
    RetouchParams shifted = params;
    if (shifted.Spots) {
        for (auto& spot : *shifted.Spots) {
            spot.X += dx;
            spot.Y += dy;
        }
    }
    ApplyRoi(region, local, shifted);
    // Pixels outside the region are not written. If ApplyRoi returned early, this puts back the
    // values that were there.
    copyRows(false);
}

// The mesh and the spots must be in the image's own coordinates, which is what Apply's shift
// provides. Each step works on the previous one's result, so the order is part of the look.
void Retoucher::ApplyRoi(Rgb& image, const imaging::Landmarks& mesh, const RetouchParams& params) {
    RequireImage(image);
    const float d = mesh.Dist(468, 473);
    // Written as a negation so that a NaN distance returns as well.
    if (!(d >= MinIrisDistance)) return;
    const int32_t w = image.Width;
    const int32_t h = image.Height;
    // The blur radius of the mask edges. A distance of 130 gives 2 * 5 = 10.
    const int32_t feather = 2 * std::max(1, TruncateToInt32(d * 0.04f));
    auto mask = [&](const std::vector<std::span<const int32_t>>& polygons, float grow) {
        return Blur2(FaceRegions::Fill(w, h, mesh, polygons, grow), w, h, feather);
    };

    if (params.SkinSmooth > 0) {
        Plane skin = FaceRegions::Fill(w, h, mesh, {FaceRegions::FaceOval()});
        // Eyes, brows, lips and other features are taken out, slightly enlarged, so smoothing does
        // not soften them.
        imaging::Mask::Subtract(skin, FaceRegions::Fill(w, h, mesh, FaceRegions::Features(), 1.35f));
        // At a distance of 130 the smoothing radius is 7.
        SmoothLowFrequency(image, Blur2(skin, w, h, feather), std::max(2, TruncateToInt32(d * 0.06f)),
                           params.SkinSmooth);
    }
    // Sharpening works on fine detail, so this radius stays small: 2 at a distance of 130.
    const auto r = std::max(1, RoundToInt32(d * 0.012f));
    if (params.EyeSharpen > 0) {
        SharpenLuma(image, mask({FaceRegions::RightEye(), FaceRegions::LeftEye()}, 1.5f), r, params.EyeSharpen);
    }
    if (params.BrowSharpen > 0) {
        SharpenLuma(image, mask({FaceRegions::RightEyebrow(), FaceRegions::LeftEyebrow()}, 1.25f), r,
                    params.BrowSharpen);
    }
    if (params.LipSharpen > 0) SharpenLuma(image, mask({FaceRegions::OuterLips()}, 1.15f), r, params.LipSharpen);
    // Healed last and in list order, so where spots overlap the later one reads pixels the earlier
    // one has filled.
    if (params.Spots) {
        for (const SpotHeal& spot : *params.Spots)
            HealSpot(image, spot);
    }
}

// An unsharp mask on brightness alone: a pixel's difference from the blurred luma is amplified,
// then held near its neighbours' range.
void Retoucher::SharpenLuma(Rgb& image, const Plane& mask, int32_t radius, double amount) {
    RequireImage(image);
    const int32_t w = image.Width;
    const int32_t h = image.Height;
    imaging::RequireCovers(mask, w, h);
    // The bounds of the mask above 0.01 limit the work to the feature. A negative Right is treated
    // as an empty mask.
    const imaging::RectI box = imaging::Mask::Bounds(mask, w, h, 0.01f);
    if (box.Right < 0) return;
    // Stays one pixel inside the image, because the 3 by 3 window below reads neighbours on every
    // side.
    const int32_t xFrom = std::max(1, box.Left);
    const int32_t xTo = std::min(w - 2, box.Right);
    const int32_t yFrom = std::max(1, box.Top);
    const int32_t yTo = std::min(h - 2, box.Bottom);
    if (xFrom > xTo || yFrom > yTo) return;
    // Both planes are computed before the first write, so rows running in parallel do not see each
    // other's results.
    const Plane luma = LumaOf(image);
    const Plane base = Blur2(luma, w, h, radius);
    const auto gain = static_cast<float>(amount);
    const auto uw = static_cast<size_t>(w);
    imaging::Par::Rows(yTo - yFrom + 1, [&](int32_t from, int32_t to) {
        for (int32_t y = yFrom + from; y < yFrom + to; ++y) {
            for (int32_t x = xFrom; x <= xTo; ++x) {
                const size_t i = static_cast<size_t>(y) * uw + static_cast<size_t>(x);
                const float mk = mask[i];
                if (!(mk > 0.0f)) continue;
                const float t = luma[i] - base[i];
                // Differences up to 0.004 are left alone, so faint noise is not amplified, and
                // larger ones are reduced by that amount so the effect starts without a jump.
                const float u = std::max(0.0f, std::fabs(t) - 0.004f);
                if (!(u > 0.0f)) continue;
                float low = luma[i];
                float high = luma[i];
                for (size_t row = i - uw; row <= i + uw; row += uw) {
                    for (size_t j = row - 1; j <= row + 1; ++j) {
                        low = std::min(low, luma[j]);
                        high = std::max(high, luma[j]);
                    }
                }
                // The clamp prevents halos along edges. Luma 0.50 over a base of 0.46 with full
                // mask and gain 1 aims for 0.536, but if the brightest neighbour is 0.51 it stops
                // at 0.52.
                const float target = std::clamp(luma[i] + std::copysign(mk * gain * u, t), low - 0.01f, high + 0.01f);
                // The same change goes to all three channels, so the differences between them, and
                // with them the colour, stay unless a channel hits 0 or 1.
                const float change = target - luma[i];
                image.R[i] = Clamp01(image.R[i] + change);
                image.G[i] = Clamp01(image.G[i] + change);
                image.B[i] = Clamp01(image.B[i] + change);
            }
        }
    });
}

// An edge-preserving filter: around each pixel the channel is modelled as a * I + b, where a says
// how much of the local structure to keep. Channels are processed independently.
void Retoucher::SmoothLowFrequency(Rgb& image, const Plane& mask, int32_t radius, double strength) {
    RequireImage(image);
    const int32_t w = image.Width;
    const int32_t h = image.Height;
    imaging::RequireCovers(mask, w, h);
    const auto s = static_cast<float>(strength);
    for (Plane* channel : {&image.R, &image.G, &image.B}) {
        Plane& I = *channel;
        Plane squares(I.size());
        EachIndex(w, h, [&](size_t i) { squares[i] = I[i] * I[i]; });
        const Plane mean = Img::Box(I, w, h, radius);
        const Plane meanSq = Img::Box(squares, w, h, radius);
        Plane a(I.size());
        Plane b(I.size());
        EachIndex(w, h, [&](size_t i) {
            // The mean of the squares less the square of the mean.
            const float variance = meanSq[i] - mean[i] * mean[i];
            // Near 0 in flat areas, which become their mean, and near 1 at edges, which survive. A
            // deviation of 0.01 gives 0.04, 0.05 gives 0.5 and 0.2 gives 0.94. The constant also
            // keeps the divisor away from zero where the area is uniform.
            a[i] = variance / (variance + 0.0025f);
            b[i] = mean[i] - a[i] * mean[i];
        });
        // Averaging the coefficients of overlapping windows avoids visible seams between flat and
        // detailed areas.
        const Plane meanA = Img::Box(a, w, h, radius);
        const Plane meanB = Img::Box(b, w, h, radius);
        // Must be taken before the loop below overwrites the channel.
        const Plane near = Img::Box(I, w, h, 1);
        EachIndex(w, h, [&](size_t i) {
            const float mk = mask[i];
            if (!(mk > 0.0f)) return;
            const float smooth = meanA[i] * I[i] + meanB[i];
            const float fine = I[i] - near[i];
            // Puts 70% of the finest detail back so that skin keeps its texture. A value of 0.50
            // with near 0.48 and smooth 0.46 moves towards 0.474, in proportion to mask and
            // strength.
            I[i] = Clamp01(I[i] + mk * s * (smooth + 0.7f * fine - I[i]));
        });
    }
}

// Replaces a disc with colour drawn from a ring around it. The ring is split into 16 directions so
// that a shading running across the spot carries on through the fill.
void Retoucher::HealSpot(Rgb& image, const SpotHeal& spot) {
    RequireImage(image);
    const int64_t w = image.Width;
    const int64_t h = image.Height;
    // Kept in 64 bits so that adding or subtracting twice a large radius cannot overflow.
    const int64_t cx = TruncateToInt32(spot.X);
    const int64_t cy = TruncateToInt32(spot.Y);
    const int64_t radius = std::max(1, TruncateToInt32(std::ceil(spot.Radius)));
    const auto fr = static_cast<double>(radius);
    // Only the part of the spot's square inside the image is ever visited.
    const int64_t xFrom = std::max<int64_t>(0, cx - 2 * radius);
    const int64_t xTo = std::min<int64_t>(w - 1, cx + 2 * radius);
    const int64_t yFrom = std::max<int64_t>(0, cy - 2 * radius);
    const int64_t yTo = std::min<int64_t>(h - 1, cy + 2 * radius);
    auto sectorOf = [&](int64_t x, int64_t y) {
        const double angle = std::atan2(static_cast<double>(y - cy), static_cast<double>(x - cx)) + std::numbers::pi;
        // Sectors of 22.5 degrees. An angle of exactly a full turn gives 16, which the mask wraps
        // to sector 0.
        return static_cast<size_t>(TruncateToInt32(angle / (2 * std::numbers::pi) * 16)) & 15U;
    };
    auto distance = [&](int64_t x, int64_t y) {
        return std::hypot(static_cast<double>(x - cx), static_cast<double>(y - cy));
    };
    for (Plane* channel : {&image.R, &image.G, &image.B}) {
        Plane& plane = *channel;
        std::array<double, 16> sum{};
        std::array<int64_t, 16> count{};
        for (int64_t y = yFrom; y <= yTo; ++y) {
            for (int64_t x = xFrom; x <= xTo; ++x) {
                const double t = distance(x, y);
                // For radius 5 the ring runs from 6 to 9 pixels. The gap between disc and ring
                // keeps the spot's own rim out of the averages.
                if (t < 1.2 * fr || t > 1.8 * fr) continue;
                const size_t sector = sectorOf(x, y);
                sum[sector] += plane[static_cast<size_t>(y * w + x)];
                ++count[sector];
            }
        }
        std::array<double, 16> means{};
        double overall = 0;
        int32_t filled = 0;
        for (size_t k = 0; k < 16; ++k) {
            if (count[k] == 0) continue;
            means[k] = sum[k] / static_cast<double>(count[k]);
            // A mean of sector means, so a direction with few pixels counts as much as a full one.
            overall += means[k];
            ++filled;
        }
        // No ring pixel lies inside the image, so there is nothing to fill from and the channel
        // stays as it is.
        if (filled == 0) continue;
        overall /= filled;
        for (size_t k = 0; k < 16; ++k) {
            // Directions cut off by the image's edge, or missed by a tiny ring, fall back to the
            // overall mean.
            if (count[k] == 0) means[k] = overall;
        }
        for (int64_t y = yFrom; y <= yTo; ++y) {
            for (int64_t x = xFrom; x <= xTo; ++x) {
                const double t = distance(x, y);
                if (t > fr) continue;
                const double a = t / fr;
                // The overall mean at the centre passes into the direction's own mean at the rim,
                // which hides the borders between sectors near the middle.
                const double fill = overall * (1 - a) + a * means[sectorOf(x, y)];
                // Full replacement up to 70% of the radius, then a linear fade to nothing at the
                // rim: at 85% the weight is 0.5.
                const double weight = a < 0.7 ? 1.0 : (1 - a) / 0.3;
                float& value = plane[static_cast<size_t>(y * w + x)];
                value = static_cast<float>(weight * fill + (1 - weight) * value);
            }
        }
    }
}

namespace {

// The face's neighbourhood, wide enough that blurs of radius r applied twice to
// masks that are zero outside the face give there exactly what they give on the
// whole image: every window that sees a non-zero value lies inside it (or is
// clipped by the image edge, as on the whole image).
struct FaceCrop {
    int32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;

    FaceCrop(const imaging::Landmarks& mesh, int32_t w, int32_t h, int32_t r) {
        const auto [bx0, by0, bx1, by1] = mesh.Bounds(468);
        // Two blurs carry a mask 2r outwards and the windows there reach r further. Computed in 64
        // bits to keep the sums from overflowing.
        const int64_t margin = 3 * int64_t{r} + 2;
        X0 = static_cast<int32_t>(std::clamp<int64_t>(int64_t{TruncateToInt32(std::floor(bx0))} - margin, 0, w));
        Y0 = static_cast<int32_t>(std::clamp<int64_t>(int64_t{TruncateToInt32(std::floor(by0))} - margin, 0, h));
        // The right and bottom ends are exclusive. Clamping from X0 and Y0 keeps the size from
        // going negative, but it can be 0 when the face lies outside the image.
        X1 = static_cast<int32_t>(std::clamp<int64_t>(int64_t{TruncateToInt32(std::ceil(bx1))} + margin + 1, X0, w));
        Y1 = static_cast<int32_t>(std::clamp<int64_t>(int64_t{TruncateToInt32(std::ceil(by1))} + margin + 1, Y0, h));
    }
    int32_t W() const { return X1 - X0; }
    int32_t H() const { return Y1 - Y0; }
    // The whole-image index of crop pixel (x, y).
    size_t Full(int32_t x, int32_t y, int32_t w) const {
        return static_cast<size_t>(y + Y0) * static_cast<size_t>(w) + static_cast<size_t>(x + X0);
    }
};

}  // namespace

void Retoucher::ApplyLook(Rgb& image, const Plane& alpha, const imaging::Landmarks& mesh, const RetouchParams& params) {
    RequireImage(image);
    const int32_t w = image.Width;
    const int32_t h = image.Height;
    imaging::RequireCovers(alpha, w, h);
    const float d = mesh.Dist(468, 473);
    if ((params.Contrast <= 0 && params.Clarity <= 0 && params.SkinEven <= 0) || !(d >= MinIrisDistance)) return;

    // Later steps read this original luma and collect their effects in change, so clarity and skin
    // evening do not influence each other and the image stays unwritten until the last loop.
    const Plane luma = LumaOf(image);
    Plane change(luma.size(), 0.0f);
    // The first radius feathers mask edges, the second averages skin brightness over a broad area.
    // A distance of 130 gives 10 and 45.
    const int32_t e = std::max(2, TruncateToInt32(d * 0.08f));
    const int32_t rs = std::max(4, TruncateToInt32(d * 0.35f));
    // The face and skin masks are zero away from the face, so their blurs run on a crop.
    const FaceCrop crop(mesh, w, h, std::max(e, rs));
    const int32_t cw = crop.W();
    const int32_t ch = crop.H();
    const imaging::Landmarks local =
        mesh.Transform(imaging::Affine::Translate(-static_cast<double>(crop.X0), -static_cast<double>(crop.Y0)));
    const Plane face = FaceRegions::Fill(cw, ch, local, {FaceRegions::FaceOval()});
    Plane skin = face;
    imaging::Mask::Subtract(skin, FaceRegions::Fill(cw, ch, local, FaceRegions::Features(), 1.3f));

    if (params.Clarity > 0) {
        // The soft face is zero outside the crop, so it is read there and nowhere else.
        const Plane softFace = Blur2(face, cw, ch, e);
        // Blurred over the whole image, not the crop, because clarity acts on the subject outside
        // the face.
        const Plane blurred = Blur2(luma, w, h, std::max(4, TruncateToInt32(d * 0.25f)));
        const auto clarity = static_cast<float>(params.Clarity);
        imaging::Par::Rows(h, [&](int32_t from, int32_t to) {
            for (int32_t y = from; y < to; ++y) {
                const bool cropRow = y >= crop.Y0 && y < crop.Y1;
                for (int32_t x = 0; x < w; ++x) {
                    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
                    const float soft = cropRow && x >= crop.X0 && x < crop.X1
                                           ? softFace[static_cast<size_t>(y - crop.Y0) * static_cast<size_t>(cw) +
                                                      static_cast<size_t>(x - crop.X0)]
                                           : 0.0f;
                    // Clarity follows the alpha mask and fades out towards the face, whose skin it
                    // would roughen.
                    const float q = alpha[i] * (1.0f - soft);
                    // The limit keeps strong edges from growing halos: a difference of 0.2 at
                    // clarity 0.5 asks for 0.1 and gets 0.06.
                    if (q > 0.01f) change[i] += q * std::clamp(clarity * (luma[i] - blurred[i]), -0.06f, 0.06f);
                }
            }
        });
    }
    if (params.SkinEven > 0 && cw > 0 && ch > 0) {
        Plane weighted(skin.size());
        // Weighting by the mask before blurring, then dividing by the blurred mask, gives the mean
        // brightness of skin alone. Sums of 0.3 over norms of 0.5 mean 0.6, with hair or
        // background in the window left out.
        EachPixel(cw, ch, [&](int32_t x, int32_t y, size_t at) { weighted[at] = luma[crop.Full(x, y, w)] * skin[at]; });
        const Plane sums = Blur2(weighted, cw, ch, rs);
        const Plane norms = Blur2(skin, cw, ch, rs);
        // Every third pixel of the whole image in flat order.
        std::vector<float> samples;
        for (int32_t y = 0; y < ch; ++y) {
            for (int32_t x = 0; x < cw; ++x) {
                const size_t at = static_cast<size_t>(y) * static_cast<size_t>(cw) + static_cast<size_t>(x);
                // Thinned by the whole-image index, so the choice does not depend on where the
                // crop starts. The limit on norms avoids dividing by almost nothing.
                if (crop.Full(x, y, w) % 3 == 0 && skin[at] > 0.5f && norms[at] > 0.05f) {
                    samples.push_back(sums[at] / norms[at]);
                }
            }
        }
        // With 50 samples or fewer a typical value is not reliable, and evening is skipped.
        if (samples.size() > 50) {
            std::sort(samples.begin(), samples.end());
            // The value 60% of the way up the sorted samples, a little brighter than the median.
            // For 101 samples it is index 60, and the index stays below the count.
            const float typical =
                samples[static_cast<size_t>(TruncateToInt64(static_cast<double>(samples.size()) * 0.6))];
            const Plane soft = Blur2(skin, cw, ch, e);
            const auto even = static_cast<float>(params.SkinEven);
            EachPixel(cw, ch, [&](int32_t x, int32_t y, size_t at) {
                if (!(soft[at] > 0.0f) || !(norms[at] >= 0.05f)) return;
                const float mean = sums[at] / norms[at];
                // Darker areas are lifted and brighter ones left alone. A local mean of 0.5
                // against a typical 0.6 at strength 0.5 adds 0.05, and the lift ends at 0.1.
                if (mean < typical) change[crop.Full(x, y, w)] += soft[at] * std::min(0.1f, (typical - mean) * even);
            });
        }
    }
    const auto contrast = static_cast<float>(params.Contrast);
    EachIndex(w, h, [&](size_t i) {
        if (!(alpha[i] > 0.0f)) return;
        const float y = luma[i];
        float v = Clamp01(y + change[i]);
        // Blends towards an S-curve that fixes 0, 0.5 and 1, darkens below the middle and
        // brightens above it. At full contrast 0.25 becomes 0.156 and 0.75 becomes 0.844.
        if (contrast > 0) v = v + contrast * (v * v * (3.0f - 2.0f * v) - v);
        // Unchanged pixels skip the multiplication and keep their exact values.
        if (v == y) return;
        // Scaling by one factor keeps the ratios between the channels: luma 0.4 raised to 0.5
        // multiplies them by 1.25. Near black the quotient would become huge and blow up colour
        // noise, so the difference is added instead.
        if (y > 0.02f) {
            const float k = v / y;
            image.R[i] = Clamp01(image.R[i] * k);
            image.G[i] = Clamp01(image.G[i] * k);
            image.B[i] = Clamp01(image.B[i] * k);
        } else {
            image.R[i] = Clamp01(image.R[i] + v - y);
            image.G[i] = Clamp01(image.G[i] + v - y);
            image.B[i] = Clamp01(image.B[i] + v - y);
        }
    });
}

}  // namespace velmaro::retouch
