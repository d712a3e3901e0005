/*
 * Renders manual edits onto copies of a job's stored base. Render adjusts the light of the colour,
 * paints the strokes into the alpha, settles strengths and guides, applies the biometric limits if
 * asked and runs the retouch last. The base is only read, so repeated renders start from the same
 * pixels and edits do not pile up. The guides come before the limits because the head height they
 * produce decides how large a healing spot may be.
 */
#include "core/edit/MasterEditor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/DecimalText.h"
#include "base/Rounding.h"
#include "core/develop/Developer.h"
#include "core/imaging/Par.h"
#include "core/imaging/Srgb.h"
#include "core/retouch/Retoucher.h"

namespace velmaro::edit {

namespace {

using imaging::Srgb;

// Squared distance from (px, py) to the segment a-b; a segment of (nearly) no
// length counts as its first point.
float SegmentDistance2(float px, float py, float ax, float ay, float bx, float by) {
    // t is the position of the nearest point along the segment, held between its ends. For the
    // segment (0,0)-(10,0) and the point (13,4), t is cut from 1.3 to 1 and the result is 9 + 16 =
    // 25.
    const float dx = bx - ax;
    const float dy = by - ay;
    const float length2 = dx * dx + dy * dy;
    float t = 0;
    if (length2 > 0.000001f) t = std::clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.0f, 1.0f);
    const float ex = px - (ax + t * dx);
    const float ey = py - (ay + t * dy);
    return ex * ex + ey * ey;
}

bool IsPoint(const std::vector<double>& p) {
    return p.size() == 2;
}

std::vector<SpotHeal> LimitSpots(std::vector<SpotHeal> spots, double headPx, std::vector<std::string>& notes) {
    // The largest radius is 2.5 % of the head height but at least 2 pixels: a head of 600 pixels
    // allows 15. Larger spots are shrunk, not removed, and one note covers them all.
    const auto rmax = static_cast<float>(std::max(2.0, std::max(1.0, headPx) * 0.025));
    const bool tooLarge = std::any_of(spots.begin(), spots.end(), [&](const SpotHeal& s) { return s.Radius > rmax; });
    if (!tooLarge) return spots;
    notes.push_back("biyometrik sınır: leke yarıçapı ≤ " + DecimalText::Fixed(rmax, 0) + " px");
    for (SpotHeal& spot : spots)
        spot.Radius = std::min(spot.Radius, rmax);
    return spots;
}

}  // namespace

void MasterEditor::ApplyLight(imaging::Rgb& image, const LightEdit& light) {
    const double ev = std::clamp(light.ExposureEv, -2.0, 2.0);
    const auto k = static_cast<float>(std::pow(2.0, ev));
    const auto t = static_cast<float>(std::clamp(light.Temperature, -1.0, 1.0));
    const auto n = static_cast<float>(std::clamp(light.Tint, -1.0, 1.0));
    const auto c = static_cast<float>(std::clamp(light.Contrast, -0.5, 0.5));
    // Temperature moves red and blue in opposite directions, and a positive tint takes green away.
    // Temperature 1 gives red 1.15 and blue 0.85 before the exposure factor.
    const std::array<float, 3> gains{(1 + 0.15f * t) * k, (1 - 0.1f * n) * k, (1 - 0.15f * t) * k};
    const float top = std::max({gains[0], gains[1], gains[2]});
    const float whitePoint = top > 1 ? Srgb::ToSrgb(top) : 1.0f;
    std::array<std::vector<float>*, 3> planes{&image.R, &image.G, &image.B};
    imaging::Par::Rows(image.Height, [&](int32_t from, int32_t to) {
        for (size_t ch = 0; ch < 3; ++ch) {
            std::vector<float>& plane = *planes[ch];
            for (size_t i = static_cast<size_t>(from) * image.Width; i < static_cast<size_t>(to) * image.Width; ++i) {
                plane[i] =
                    develop::Developer::Tone(Srgb::ToSrgb(Srgb::ToLinear(plane[i]) * gains[ch]), 0.8f, c, whitePoint);
            }
        }
    });
}

// Paints a round brush along a polyline: full weight up to the radius, then a soft edge as wide as
// the feather. The points are a flat list of x, y pairs; a lone value at the end is ignored.
void MasterEditor::ApplyStroke(imaging::Plane& alpha, int32_t width, int32_t height, const MaskStroke& stroke) {
    const std::vector<float> points = stroke.Points.value_or(std::vector<float>{});
    if (points.size() < 2) return;
    const float r = std::max(0.5f, stroke.Radius);
    const float f = std::max(0.0f, stroke.Feather);
    const float outer = r + f;
    const size_t count = points.size() / 2;
    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = std::numeric_limits<float>::lowest(), maxY = maxX;
    for (size_t i = 0; i < count; ++i) {
        minX = std::min(minX, points[2 * i]);
        maxX = std::max(maxX, points[2 * i]);
        minY = std::min(minY, points[2 * i + 1]);
        maxY = std::max(maxY, points[2 * i + 1]);
    }
    // Limits the work to the stroke's bounding box inside the image. The extra pixel on each side
    // makes up for the truncation.
    const int32_t x0 = std::max(0, TruncateToInt32(minX - outer - 1));
    const int32_t x1 = std::min(width - 1, TruncateToInt32(maxX + outer + 1));
    const int32_t y0 = std::max(0, TruncateToInt32(minY - outer - 1));
    const int32_t y1 = std::min(height - 1, TruncateToInt32(maxY + outer + 1));
    if (x1 < x0 || y1 < y0) return;
    imaging::Par::Rows(y1 - y0 + 1, [&](int32_t from, int32_t to) {
        for (int32_t y = y0 + from; y < y0 + to; ++y) {
            for (int32_t x = x0; x <= x1; ++x) {
                // Distances are measured from the pixel centre.
                const float px = static_cast<float>(x) + 0.5f;
                const float py = static_cast<float>(y) + 0.5f;
                float d2 = std::numeric_limits<float>::max();
                // A single point has no segment for the loop below, so it is treated as one of
                // zero length and gives a dot.
                if (count == 1) {
                    d2 = SegmentDistance2(px, py, points[0], points[1], points[0], points[1]);
                }
                for (size_t i = 0; i + 1 < count; ++i) {
                    // Only the nearest segment counts, so a stroke that crosses itself is not
                    // stronger at the crossing.
                    d2 = std::min(d2, SegmentDistance2(px, py, points[2 * i], points[2 * i + 1], points[2 * i + 2],
                                                       points[2 * i + 3]));
                }
                const float d = std::sqrt(d2);
                if (d >= outer) continue;
                float weight = 1;
                if (d > r) {
                    if (f <= 0) continue;
                    // Smooth fall from 1 to 0 across the feather: radius 10 and feather 4 give
                    // weight 0.5 at distance 12.
                    const float s = std::clamp((d - r) / f, 0.0f, 1.0f);
                    weight = 1 - s * s * (3 - 2 * s);
                }
                float& a = alpha[static_cast<size_t>(y) * width + x];
                // Adding takes the maximum, so it does not lower the alpha and repeating a stroke
                // changes nothing. Erasing multiplies, so two passes of weight 0.5 leave a
                // quarter.
                a = stroke.Add ? std::max(a, weight) : (1 - weight) * a;
            }
        }
    });
}

GeometryInfo MasterEditor::ApplyGuides(const GeometryInfo& geometry, const std::optional<GuideEdit>& guides) {
    GeometryInfo g = geometry;  // Crown and Chin are copied with it
    if (!guides) return g;
    std::vector<double>& crown = g.Crown;
    std::vector<double>& chin = g.Chin;
    if (guides->CrownY && IsPoint(crown)) {
        crown[1] = Rounding::ToDecimals(*guides->CrownY, 1);
        g.CrownMode = "elle (kılavuz)";
    }
    if (guides->ChinY && IsPoint(chin)) chin[1] = Rounding::ToDecimals(*guides->ChinY, 1);
    if (IsPoint(g.EyeMid)) {
        // Keeps the crown at least 5 pixels above the eyes and the chin at least 5 below, so the
        // head height cannot turn zero or negative. With the eyes at 300, a crown guide at 320
        // ends at 295.
        const double eyeY = g.EyeMid[1];
        if (IsPoint(crown)) crown[1] = std::min(crown[1], eyeY - 5);
        if (IsPoint(chin)) chin[1] = std::max(chin[1], eyeY + 5);
    }
    // Recomputed from the final positions, since LimitSpots depends on it.
    if (IsPoint(crown) && IsPoint(chin)) g.HeadPx = Rounding::ToDecimals(chin[1] - crown[1], 1);
    return g;
}

EditResult MasterEditor::Render(const EditBase& base, const EditParams& edits, bool biometric) {
    imaging::Rgb colour = base.Master;
    imaging::Plane alpha = base.Alpha;
    std::vector<std::string> notes;

    const LightEdit light = edits.L();
    // Neutral light skips the trip through linear light and back, which would cost time and
    // rounding.
    if (!light.IsNeutralTone()) ApplyLight(colour, light);
    if (edits.Mask) {
        for (const MaskStroke& stroke : *edits.Mask)
            ApplyStroke(alpha, colour.Width, colour.Height, stroke);
    }

    // The sharpen edit scales the base strengths: at 3 an eye strength of 1.6 becomes 4.8, which a
    // biometric render then cuts to 2.5.
    RetouchParams strengths = base.Retouch.WithSharpness(std::clamp(light.Sharpen, 0.0, 3.0));
    if (!light.Look) {
        strengths.Contrast = 0;
        strengths.Clarity = 0;
        strengths.SkinEven = 0;
    }
    // Unlike sharpening, this value replaces the base strength.
    if (edits.SkinSmooth) strengths.SkinSmooth = std::clamp(*edits.SkinSmooth, 0.0, 1.0);

    GeometryInfo geometry = ApplyGuides(base.Geometry, edits.Guides);
    std::vector<SpotHeal> spots = edits.Spots.value_or(std::vector<SpotHeal>{});
    if (biometric) {
        // Clamped only after all edits are in, so no edit can lift a strength back above its
        // limit. The comparison adds the note only when something was really lowered.
        const RetouchParams clamped = strengths.ClampForBiometric();
        if (!(clamped == strengths)) notes.push_back("biyometrik sınır: cilt yumuşatma/netleştirme kısıtlandı");
        strengths = clamped;
        spots = LimitSpots(std::move(spots), geometry.HeadPx, notes);
    }
    // The edited list replaces the spots of the base, even when it is empty.
    strengths.Spots = std::move(spots);

    retouch::Retoucher::ApplyLook(colour, alpha, base.Landmarks, strengths);
    retouch::Retoucher::Apply(colour, base.Landmarks, strengths);
    return EditResult{imaging::MasterImage(std::move(colour), std::move(alpha)), std::move(geometry),
                      std::move(strengths), std::move(notes)};
}

}  // namespace velmaro::edit
