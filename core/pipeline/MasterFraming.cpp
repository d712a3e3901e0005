/*
 * Computes the size of the master and the affine transform that takes source pixels into it, then
 * answers questions about a coverage plane laid out in master pixels. Frame comes first, since its
 * transform is what the two Restrict methods invert to find where a master pixel lies in the
 * source. The remaining methods only read the planes, which are row by row, w values to a row.
 */
#include "core/pipeline/MasterFraming.h"

#include <algorithm>
#include <cmath>

#include "base/Errors.h"
#include "base/Rounding.h"
#include "core/imaging/Par.h"

namespace velmaro::pipeline {

namespace {

std::vector<double> Point(double x, double y) {
    return {Rounding::ToDecimals(x, 1), Rounding::ToDecimals(y, 1)};
}

int32_t CeilInt(double v) {
    return TruncateToInt32(std::ceil(v));
}

struct Band {
    int32_t X0 = 0;
    int32_t X1 = 0;
};

// Columns from X0 up to but not including X1, clamped to the image: w 100, cx 50 and halfWidth 60
// give -10 and 110, so 0 to 100.
Band BandAround(int32_t w, double cx, double halfWidth) {
    return {std::max(0, TruncateToInt32(cx - halfWidth)), std::min(w, TruncateToInt32(cx + halfWidth))};
}

// Zeroes the coverage of every master pixel whose centre, mapped into the source,
// is not `inside`.
template <typename Inside>
void RestrictTo(imaging::Plane& coverage, int32_t w, int32_t h, const imaging::Affine& masterFromSource,
                Inside inside) {
    const imaging::Affine back = masterFromSource.Inverse();
    // Each call writes only the rows it was handed, so the ranges do not depend on each other.
    imaging::Par::Rows(h, [&](int32_t from, int32_t to) {
        for (int32_t y = from; y < to; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const auto [sx, sy] = back.Apply(x + 0.5, y + 0.5);
                if (!inside(sx, sy)) coverage[static_cast<size_t>(y) * w + x] = 0;
            }
        }
    });
}

}  // namespace

MasterFrame MasterFraming::Frame(const analyze::FaceAnalysis& analysis, const FramingOptions& o) {
    if (!analysis.Head) throw InvalidDataError("baş ölçüsü yok");
    const analyze::HeadGeometry& g = *analysis.Head;
    // A missing or non-finite roll counts as 0, because a NaN here would spread through the whole
    // transform.
    const double roll = analysis.Metrics && std::isfinite(analysis.Metrics->RollDeg) ? analysis.Metrics->RollDeg : 0;
    const double h = g.HeadHeightPx;
    // A head of 1800 px with a limit of 900 gives 0.5; one of 600 px gives 1.5, cut to 1. The
    // inner max keeps a zero height from dividing.
    const double s = std::min(1.0, o.MaxHeadPx / std::max(1.0, h));
    const double hm = h * s;
    // Dot products with the head's up vector, so a tilted head is measured along its own axis: a
    // runs from the eyes to the crown, b from the chin to the eyes, both in master pixels.
    const double a = ((g.CrownX - g.EyeMidX) * g.UpX + (g.CrownY - g.EyeMidY) * g.UpY) * s;
    const double b = ((g.EyeMidX - g.ChinX) * g.UpX + (g.EyeMidY - g.ChinY) * g.UpY) * s;

    MasterFrame frame;
    frame.Width = CeilInt(hm * o.WidthHeads);
    // The row of the eyes: the space above the crown plus the eye-to-crown distance. With hm 900,
    // a and b 450 and the default options, e is 270 + 450 = 720 and the height 450 + 720 + 1440 =
    // 2610.
    const double e = hm * o.TopHeads + a;
    frame.Height = CeilInt(b + e + hm * o.BottomHeads);
    // The eyes move to the origin first so that rotation and scale pivot on them; only then are
    // they placed at the middle column and row e. Another order would swing them off that point.
    frame.MasterFromSource = imaging::Affine::Translate(-g.EyeMidX, -g.EyeMidY)
                                 .Then(imaging::Affine::RotateScale(-roll, s))
                                 .Then(imaging::Affine::Translate(frame.Width * 0.5, e));

    // The geometry record gets rounded numbers, while frame.MasterFromSource keeps full precision
    // for the pixel work.
    GeometryInfo& info = frame.Geometry;
    std::vector<double> coefficients;
    for (const double c : frame.MasterFromSource.ToArray())
        coefficients.push_back(Rounding::ToDecimals(c, 6));
    info.MasterFromSource = coefficients;
    info.RollCorrectedDeg = Rounding::ToDecimals(-roll, 3);
    info.Scale = Rounding::ToDecimals(s, 5);
    const auto [chinX, chinY] = frame.MasterFromSource.Apply(g.ChinX, g.ChinY);
    const auto [crownX, crownY] = frame.MasterFromSource.Apply(g.CrownX, g.CrownY);
    info.Chin = Point(chinX, chinY);
    info.Crown = Point(crownX, crownY);
    info.CrownSkull = Point(crownX, crownY);
    info.CrownMode = g.CrownMode;
    info.EyeMid = Point(frame.Width * 0.5, e);
    info.HeadPx = Rounding::ToDecimals(hm, 1);
    info.FrameBoxHeadUnits = std::vector<double>{o.TopHeads, o.BottomHeads, o.WidthHeads};
    return frame;
}

void MasterFraming::RestrictToRegion(imaging::Plane& coverage, int32_t w, int32_t h,
                                     const imaging::Affine& masterFromSource, const imaging::RectI& region) {
    RestrictTo(coverage, w, h, masterFromSource, [&](double sx, double sy) {
        return sx >= region.Left && sx <= region.Right && sy >= region.Top && sy <= region.Bottom;
    });
}

void MasterFraming::RestrictToPhoto(imaging::Plane& coverage, int32_t w, int32_t h,
                                    const imaging::Affine& masterFromSource, const PhotoOutline& photo) {
    RestrictTo(coverage, w, h, masterFromSource, [&](double sx, double sy) { return photo.Contains(sx, sy); });
}

double MasterFraming::HeadOutside(const imaging::Plane& coverage, int32_t w, int32_t h, double left, double right,
                                  double crownY, double chinY, double margin) {
    // With left 100, right 200, crown 50, chin 200 and margin 0.1, m is 15 and the ellipse has
    // radii 65 and 90 around (150, 125). Radii of at least 1 keep the divisions below defined.
    const double m = margin * std::max(0.0, chinY - crownY);
    const double cx = (left + right) / 2;
    const double cy = (crownY + chinY) / 2;
    const double rx = std::max(1.0, (right - left) / 2 + m);
    const double ry = std::max(1.0, (chinY - crownY) / 2 + m);
    double inside = 0;
    double outside = 0;
    for (auto y = TruncateToInt32(std::floor(cy - ry)); y <= TruncateToInt32(std::ceil(cy + ry)); ++y) {
        for (auto x = TruncateToInt32(std::floor(cx - rx)); x <= TruncateToInt32(std::ceil(cx + rx)); ++x) {
            const double dx = (x + 0.5 - cx) / rx;
            const double dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy > 1) continue;
            inside += 1;
            // Ellipse pixels beyond the master count as uncovered; the bounds tests must stay
            // ahead of the index.
            const bool covered = x >= 0 && y >= 0 && x < w && y < h && coverage[static_cast<size_t>(y) * w + x] >= 0.5f;
            if (!covered) outside += 1;
        }
    }
    return inside > 0 ? outside / inside : 0;
}

std::optional<double> MasterFraming::SourceBottom(const imaging::Plane& coverage, int32_t w, int32_t h) {
    const int32_t x = w / 2;
    // Scans upwards, so gaps higher in the column do not matter: with h 1000 and the lowest
    // covered row 799 the result is 800.
    for (int32_t y = h - 1; y >= 0; --y) {
        if (coverage[static_cast<size_t>(y) * w + x] > 0.5f) {
            if (y == h - 1) return std::nullopt;
            return y + 1.0;
        }
    }
    return 0.0;
}

bool MasterFraming::HeadClippedTop(const imaging::Plane& alpha, const imaging::Plane& coverage, int32_t w, int32_t h,
                                   double cx, double halfWidth) {
    const Band band = BandAround(w, cx, halfWidth);
    int32_t count = 0;
    for (int32_t x = band.X0; x < band.X1; ++x) {
        // Starts at row 1 because the row above is read. A column already covered at row 0 and row
        // 1 stops at once uncounted, as its source edge is not visible inside the master.
        for (int32_t y = 1; y < h; ++y) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (coverage[i] < 0.5f) continue;
            // Only the first covered pixel of a column is judged: it counts when coverage starts
            // right there and the person is already present.
            if (coverage[i - w] < 0.5f && alpha[i] > 0.5f) ++count;
            break;
        }
    }
    // The division drops the remainder: a band of 80 columns needs at least 11 hits, and one of 7
    // needs a single hit.
    return (band.X1 - band.X0) / 8 < count;
}

}  // namespace velmaro::pipeline
