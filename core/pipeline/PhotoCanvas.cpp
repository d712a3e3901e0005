#include "core/pipeline/PhotoCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/imaging/Rgb.h"

namespace velmaro::pipeline {

namespace {

// The search runs on a small copy: a canvas and a photo's edge are large features.
constexpr int32_t WorkSide = 480;
// Largest channel difference from the canvas colour (0..1) that is still canvas:
// a page's grain and the compression of a flat area stay well below it.
constexpr float ColourTolerance = 0.06f;
// At least this share of the frame edge must be canvas, and the canvas at least
// this share of the frame.
constexpr double EdgeShare = 0.5;
constexpr double CanvasShare = 0.03;
// A photo has straight edges: the region holding the face must fill this share of
// its convex outline, and this share of the outline must be edges at least
// LongEdgeShare of the outline long.
constexpr double FillShare = 0.97;
constexpr double StraightEdges = 0.9;
constexpr double LongEdgeShare = 0.05;
constexpr double StraightTurn = 6 * std::numbers::pi / 180;
// The photo's edge in the small copy is a blend of photo and canvas: keep clear of it.
constexpr double EdgePixels = 2.5;

struct Colour {
    float R = 0;
    float G = 0;
    float B = 0;
};

float MedianOf(std::vector<float> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

class Grid {
public:
    explicit Grid(const imaging::Rgb& image) : image_(image), w_(image.Width), h_(image.Height) {}

    int32_t W() const { return w_; }
    int32_t H() const { return h_; }
    size_t Count() const { return static_cast<size_t>(w_) * h_; }

    std::vector<size_t> Edge() const {
        std::vector<size_t> edge;
        for (int32_t x = 0; x < w_; ++x) {
            edge.push_back(static_cast<size_t>(x));
            edge.push_back(static_cast<size_t>(h_ - 1) * w_ + x);
        }
        for (int32_t y = 1; y + 1 < h_; ++y) {
            edge.push_back(static_cast<size_t>(y) * w_);
            edge.push_back(static_cast<size_t>(y) * w_ + w_ - 1);
        }
        return edge;
    }

    bool Near(size_t i, const Colour& c) const {
        return std::abs(image_.R[i] - c.R) <= ColourTolerance && std::abs(image_.G[i] - c.G) <= ColourTolerance &&
               std::abs(image_.B[i] - c.B) <= ColourTolerance;
    }

    // Every cell reachable from the seeds through 4-neighbours for which `inside` holds.
    template <typename Inside>
    std::vector<uint8_t> Fill(const std::vector<size_t>& seeds, Inside inside) const {
        std::vector<uint8_t> mark(Count(), 0);
        std::vector<size_t> stack;
        for (const size_t s : seeds) {
            if (!mark[s] && inside(s)) {
                mark[s] = 1;
                stack.push_back(s);
            }
        }
        while (!stack.empty()) {
            const size_t i = stack.back();
            stack.pop_back();
            const int32_t x = static_cast<int32_t>(i % w_);
            const int32_t y = static_cast<int32_t>(i / w_);
            const auto visit = [&](int32_t nx, int32_t ny) {
                if (nx < 0 || ny < 0 || nx >= w_ || ny >= h_) return;
                const size_t n = static_cast<size_t>(ny) * w_ + nx;
                if (mark[n] || !inside(n)) return;
                mark[n] = 1;
                stack.push_back(n);
            };
            visit(x - 1, y);
            visit(x + 1, y);
            visit(x, y - 1);
            visit(x, y + 1);
        }
        return mark;
    }

private:
    const imaging::Rgb& image_;
    int32_t w_;
    int32_t h_;
};

using Vertex = std::array<double, 2>;

double Cross(const Vertex& o, const Vertex& a, const Vertex& b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// The convex hull (monotone chain) of the region's pixel squares, the inside on the
// positive side of every edge; only each row's outermost pixels can be corners.
std::vector<Vertex> HullOf(const Grid& grid, const std::vector<uint8_t>& region) {
    std::vector<Vertex> points;
    for (int32_t y = 0; y < grid.H(); ++y) {
        int32_t first = -1;
        int32_t last = -1;
        for (int32_t x = 0; x < grid.W(); ++x) {
            if (!region[static_cast<size_t>(y) * grid.W() + x]) continue;
            if (first < 0) first = x;
            last = x;
        }
        if (first < 0) continue;
        for (const double py : {static_cast<double>(y), y + 1.0}) {
            points.push_back({static_cast<double>(first), py});
            points.push_back({last + 1.0, py});
        }
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3) return points;
    std::vector<Vertex> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

double AreaOf(const std::vector<Vertex>& polygon) {
    double twice = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Vertex& a = polygon[i];
        const Vertex& b = polygon[(i + 1) % polygon.size()];
        twice += a[0] * b[1] - b[0] * a[1];
    }
    return std::abs(twice) / 2;
}

// The share of the outline made of long straight edges: a photo's outline is a
// handful of them, the outline of a head is a curve of many short ones. The hull
// of a digital straight edge zigzags a little, so edges that keep their direction
// within StraightTurn count as one.
double StraightShare(const std::vector<Vertex>& polygon) {
    std::vector<double> runs;
    double perimeter = 0;
    double runAngle = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Vertex& a = polygon[i];
        const Vertex& b = polygon[(i + 1) % polygon.size()];
        const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
        const double angle = std::atan2(b[1] - a[1], b[0] - a[0]);
        const double turn = std::abs(std::remainder(angle - runAngle, 2 * std::numbers::pi));
        if (runs.empty() || turn > StraightTurn) {
            runs.push_back(0);
            runAngle = angle;
        }
        runs.back() += length;
        perimeter += length;
    }
    // The walk may have started in the middle of a straight run.
    if (runs.size() > 1 && polygon.size() > 1) {
        const Vertex& a = polygon.back();
        const Vertex& b = polygon.front();
        const Vertex& c = polygon[1];
        const double turn = std::abs(std::remainder(
            std::atan2(c[1] - b[1], c[0] - b[0]) - std::atan2(b[1] - a[1], b[0] - a[0]), 2 * std::numbers::pi));
        if (turn <= StraightTurn) {
            runs.front() += runs.back();
            runs.pop_back();
        }
    }
    double straight = 0;
    for (const double run : runs) {
        if (run >= LongEdgeShare * perimeter) straight += run;
    }
    return perimeter > 0 ? straight / perimeter : 0;
}

}  // namespace

bool PhotoOutline::Contains(double x, double y) const {
    return std::all_of(Edges.begin(), Edges.end(), [&](const Edge& e) { return e.Nx * x + e.Ny * y + e.C >= 0; });
}

std::optional<PhotoOutline> PhotoCanvas::Find(const imaging::SourceImage& source, double faceX, double faceY) {
    if (source.Width() < 8 || source.Height() < 8) return std::nullopt;
    const imaging::Rgb small = source.Downscale(WorkSide);
    const Grid grid(small);
    const double scale = static_cast<double>(small.Width) / source.Width();

    const std::vector<size_t> edge = grid.Edge();
    std::vector<float> r, g, b;
    for (const size_t i : edge) {
        r.push_back(small.R[i]);
        g.push_back(small.G[i]);
        b.push_back(small.B[i]);
    }
    const Colour canvasColour{MedianOf(r), MedianOf(g), MedianOf(b)};
    const auto onCanvas = [&](size_t i) { return grid.Near(i, canvasColour); };
    const auto edgeOnCanvas = std::count_if(edge.begin(), edge.end(), onCanvas);
    if (static_cast<double>(edgeOnCanvas) < EdgeShare * static_cast<double>(edge.size())) return std::nullopt;

    const std::vector<uint8_t> canvas = grid.Fill(edge, onCanvas);
    const auto canvasCount = std::count(canvas.begin(), canvas.end(), uint8_t{1});
    if (static_cast<double>(canvasCount) < CanvasShare * static_cast<double>(grid.Count())) return std::nullopt;

    const auto fx = static_cast<int32_t>(faceX * scale);
    const auto fy = static_cast<int32_t>(faceY * scale);
    if (fx < 0 || fy < 0 || fx >= grid.W() || fy >= grid.H()) return std::nullopt;
    const std::vector<uint8_t> photo =
        grid.Fill({static_cast<size_t>(fy) * grid.W() + fx}, [&](size_t i) { return canvas[i] == 0; });
    const auto photoCount = static_cast<double>(std::count(photo.begin(), photo.end(), uint8_t{1}));
    if (photoCount == 0) return std::nullopt;

    const std::vector<Vertex> hull = HullOf(grid, photo);
    if (hull.size() < 3 || photoCount < FillShare * AreaOf(hull) || StraightShare(hull) < StraightEdges)
        return std::nullopt;

    // Cross(a, b, p) / |b - a| is p's distance inside the edge a -> b.
    PhotoOutline outline;
    for (size_t i = 0; i < hull.size(); ++i) {
        const Vertex a{hull[i][0] / scale, hull[i][1] / scale};
        const Vertex b{hull[(i + 1) % hull.size()][0] / scale, hull[(i + 1) % hull.size()][1] / scale};
        const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
        if (length <= 0) continue;
        const double nx = -(b[1] - a[1]) / length;
        const double ny = (b[0] - a[0]) / length;
        outline.Edges.push_back({nx, ny, -(nx * a[0] + ny * a[1]) - EdgePixels / scale});
    }
    return outline;
}

}  // namespace velmaro::pipeline
