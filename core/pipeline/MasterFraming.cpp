#include "core/pipeline/MasterFraming.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

Band BandAround(int32_t w, double cx, double halfWidth) {
    return {std::max(0, TruncateToInt32(cx - halfWidth)), std::min(w, TruncateToInt32(cx + halfWidth))};
}

}  // namespace

MasterFrame MasterFraming::Frame(const analyze::FaceAnalysis& analysis, const FramingOptions& o) {
    if (!analysis.Head) throw InvalidDataError("baş ölçüsü yok");
    const analyze::HeadGeometry& g = *analysis.Head;
    const double roll = analysis.Metrics && std::isfinite(analysis.Metrics->RollDeg) ? analysis.Metrics->RollDeg : 0;
    const double h = g.HeadHeightPx;
    const double s = std::min(1.0, o.MaxHeadPx / std::max(1.0, h));
    const double hm = h * s;
    const double a = ((g.CrownX - g.EyeMidX) * g.UpX + (g.CrownY - g.EyeMidY) * g.UpY) * s;
    const double b = ((g.EyeMidX - g.ChinX) * g.UpX + (g.EyeMidY - g.ChinY) * g.UpY) * s;

    MasterFrame frame;
    frame.Width = CeilInt(hm * o.WidthHeads);
    const double e = hm * o.TopHeads + a;
    frame.Height = CeilInt(b + e + hm * o.BottomHeads);
    frame.MasterFromSource = imaging::Affine::Translate(-g.EyeMidX, -g.EyeMidY)
                                 .Then(imaging::Affine::RotateScale(-roll, s))
                                 .Then(imaging::Affine::Translate(frame.Width * 0.5, e));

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
    const imaging::Affine back = masterFromSource.Inverse();
    imaging::Par::Rows(h, [&](int32_t from, int32_t to) {
        for (int32_t y = from; y < to; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const auto [sx, sy] = back.Apply(x + 0.5, y + 0.5);
                if (sx < region.Left || sx > region.Right || sy < region.Top || sy > region.Bottom) {
                    coverage[static_cast<size_t>(y) * w + x] = 0;
                }
            }
        }
    });
}

std::optional<double> MasterFraming::SourceBottom(const imaging::Plane& coverage, int32_t w, int32_t h) {
    const int32_t x = w / 2;
    for (int32_t y = h - 1; y >= 0; --y) {
        if (coverage[static_cast<size_t>(y) * w + x] > 0.5f) {
            if (y == h - 1) return std::nullopt;
            return y + 1.0;
        }
    }
    return 0.0;
}

double MasterFraming::HairTop(const imaging::Plane& alpha, int32_t w, int32_t h, double cx, double halfWidth,
                              double limit) {
    const Band band = BandAround(w, cx, halfWidth);
    const int32_t need = std::max(3, (band.X1 - band.X0) / 20);
    const int32_t rows = std::min(h, TruncateToInt32(limit));
    for (int32_t y = 0; y < rows; ++y) {
        int32_t solid = 0;
        for (int32_t x = band.X0; x < band.X1; ++x) {
            if (alpha[static_cast<size_t>(y) * w + x] > 0.5f) ++solid;
        }
        if (solid >= need) return y;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

bool MasterFraming::HeadClippedTop(const imaging::Plane& alpha, const imaging::Plane& coverage, int32_t w, int32_t h,
                                   double cx, double halfWidth) {
    const Band band = BandAround(w, cx, halfWidth);
    int32_t count = 0;
    for (int32_t x = band.X0; x < band.X1; ++x) {
        for (int32_t y = 1; y < h; ++y) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (coverage[i] < 0.5f) continue;
            if (coverage[i - w] < 0.5f && alpha[i] > 0.5f) ++count;
            break;
        }
    }
    return (band.X1 - band.X0) / 8 < count;
}

}  // namespace velmaro::pipeline
