/*
 * Re-estimates alpha in the unknown band near the head by running a matting network on a few image
 * tiles and blending its answers into an existing alpha. A grid of cells measures how strongly
 * that alpha varies; Boxes groups the busy cells into regions, cuts these into overlapping tiles
 * and keeps the best within a tile and pixel budget. Refine picks the working scale, calls Boxes
 * at it, feeds the chosen tiles to the network, and feathers the results together before returning
 * to full size. Frizz reads the same grid but reduces it to a single score.
 */
#include "core/matte/HairRefiner.h"

#include <algorithm>
#include <cmath>

#include "base/Errors.h"
#include "base/Rounding.h"
#include "core/imaging/PlaneChecks.h"

namespace velmaro::matte {
namespace {

using imaging::Img;
using imaging::Plane;

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Rounds up for a >= 0 and b > 0: 100 over 32 gives 4, and 96 over 32 gives 3.
int64_t CeilDiv(int64_t a, int64_t b) {
    return (a + b - 1) / b;
}

// The edge activity of every cell of a c-pixel grid over the band pixels near the head.
struct CellGrid {
    int32_t Cell = 0;
    int32_t Rows = 0;
    int32_t Cols = 0;
    // One value per cell, row by row: the summed alpha differences divided by the cell side.
    std::vector<double> Activity;
    std::vector<uint8_t> Hot;

    // Rows and Cols have to stay declared before Activity, and Activity before Hot, since members
    // are initialised in declaration order and each size is taken from the earlier ones.
    CellGrid(const Plane& trimap, const Plane& alpha, const Plane& headWeight, int32_t w, int32_t h,
             const MatteOptions& o)
        : Cell(o.HairPlusCell), Rows(static_cast<int32_t>(CeilDiv(h, o.HairPlusCell))),
          Cols(static_cast<int32_t>(CeilDiv(w, o.HairPlusCell))),
          Activity(static_cast<size_t>(Rows) * static_cast<size_t>(Cols), 0.0), Hot(Activity.size(), 0) {
        const auto uw = static_cast<size_t>(w);
        // The last row and column are left out because each pixel is compared with its right and
        // lower neighbour.
        for (int32_t y = 0; y + 1 < h; ++y) {
            for (int32_t x = 0; x + 1 < w; ++x) {
                const size_t i = static_cast<size_t>(y) * uw + static_cast<size_t>(x);
                if (trimap[i] != 0.5f || !(headWeight[i] > 0.5f)) continue;
                const float edge = std::fabs(alpha[i + 1] - alpha[i]) + std::fabs(alpha[i + uw] - alpha[i]);
                Activity[Index(y / Cell, x / Cell)] += edge;
            }
        }
        for (size_t k = 0; k < Activity.size(); ++k) {
            // Dividing by the side makes the threshold roughly independent of cell size. A sharp
            // vertical edge from 0 to 1 through a 16-pixel cell sums to 16 and becomes 1.
            Activity[k] /= Cell;
            Hot[k] = Activity[k] >= o.HairPlusCellTv ? 1 : 0;
        }
    }

    size_t Index(int32_t row, int32_t col) const {
        return static_cast<size_t>(row) * static_cast<size_t>(Cols) + static_cast<size_t>(col);
    }

    // Summed activity of the hot cells whose rows and columns fall in the ranges.
    double HotMass(int32_t row0, int32_t row1, int32_t col0, int32_t col1) const {
        // Both ranges are half-open and clipped to the grid, so callers may pass limits beyond it.
        double mass = 0;
        for (int32_t r = std::max(0, row0); r < std::min(Rows, row1); ++r) {
            for (int32_t c = std::max(0, col0); c < std::min(Cols, col1); ++c) {
                if (Hot[Index(r, c)]) mass += Activity[Index(r, c)];
            }
        }
        return mass;
    }
};

// Connected hot cells (8-neighbourhood), each with its mass and its cell extent.
std::vector<HairRegion> Regions(const CellGrid& grid, int32_t w, int32_t h, const MatteOptions& o) {
    std::vector<HairRegion> regions;
    std::vector<uint8_t> seen(grid.Hot.size(), 0);
    const int32_t c = grid.Cell;
    const int64_t m = o.HairPlusMargin;
    for (int32_t row = 0; row < grid.Rows; ++row) {
        for (int32_t col = 0; col < grid.Cols; ++col) {
            if (!grid.Hot[grid.Index(row, col)] || seen[grid.Index(row, col)]) continue;
            double mass = 0;
            int32_t row0 = row, row1 = row, col0 = col, col1 = col;
            std::vector<std::pair<int32_t, int32_t>> stack{{row, col}};
            // Cells are marked when pushed, not when popped; otherwise a cell with several hot
            // neighbours could enter the stack more than once and its activity would be counted
            // twice.
            seen[grid.Index(row, col)] = 1;
            while (!stack.empty()) {
                const auto [r, k] = stack.back();
                stack.pop_back();
                mass += grid.Activity[grid.Index(r, k)];
                row0 = std::min(row0, r);
                row1 = std::max(row1, r);
                col0 = std::min(col0, k);
                col1 = std::max(col1, k);
                for (int32_t dr = -1; dr <= 1; ++dr) {
                    for (int32_t dk = -1; dk <= 1; ++dk) {
                        const int32_t nr = r + dr;
                        const int32_t nk = k + dk;
                        if (nr < 0 || nk < 0 || nr >= grid.Rows || nk >= grid.Cols) continue;
                        const size_t n = grid.Index(nr, nk);
                        if (!grid.Hot[n] || seen[n]) continue;
                        seen[n] = 1;
                        stack.emplace_back(nr, nk);
                    }
                }
            }
            if (mass < o.HairPlusMinMass) continue;
            // Turns inclusive cell limits into a half-open pixel box with the margin around it.
            // With cell 32, margin 16 and columns 2 to 3, X runs from 64 - 16 = 48 to 128 + 16 =
            // 144. The sums are 64-bit and are clipped to the image before they are narrowed.
            const HairBox box{static_cast<int32_t>(std::max<int64_t>(0, int64_t{c} * col0 - m)),
                              static_cast<int32_t>(std::max<int64_t>(0, int64_t{c} * row0 - m)),
                              static_cast<int32_t>(std::min<int64_t>(w, int64_t{c} * (col1 + 1) + m)),
                              static_cast<int32_t>(std::min<int64_t>(h, int64_t{c} * (row1 + 1) + m))};
            regions.push_back({mass, box});
        }
    }
    return regions;
}

// Merges near or mostly overlapping regions until no pair merges.
void Merge(std::vector<HairRegion>& regions, int32_t c) {
    // The search restarts after each merge, because the grown box may now reach a region already
    // passed over and the erase shifts the indices. Each merge removes one region, so the loop
    // ends.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t j = 0; j < regions.size() && !merged; ++j) {
            for (size_t k = j + 1; k < regions.size() && !merged; ++k) {
                const HairBox& a = regions[j].Box;
                const HairBox& b = regions[k].Box;
                // Near means a gap of at most c pixels on both axes; overlapping boxes qualify as
                // well.
                const bool near = int64_t{b.X1} + c >= a.X0 && int64_t{a.X1} + c >= b.X0 && int64_t{b.Y1} + c >= a.Y0 &&
                                  int64_t{a.Y1} + c >= b.Y0;
                const HairBox both = a.Union(b);
                // The second test accepts a union that adds little empty area. Two 100 x 100 boxes
                // side by side with a gap of 50 span 250 x 100 = 25000, within 1.3 * 20000 =
                // 26000, so they merge even when c is 32.
                if (near || 1.3 * static_cast<double>(a.Area() + b.Area()) >= static_cast<double>(both.Area())) {
                    regions[j] = {regions[j].Mass + regions[k].Mass, both};
                    regions.erase(regions.begin() + static_cast<ptrdiff_t>(k));
                    merged = true;
                }
            }
        }
    }
}

// The trimap with every value snapped to 0, 0.5 or 1.
void Requantise(Plane& trimap) {
    // Resizing blends the three levels, while later code tests for exactly 0.5. Here 0.97 becomes
    // 1, 0.03 becomes 0 and 0.3 becomes 0.5.
    for (float& v : trimap)
        v = v > 0.95f ? 1.0f : v < 0.05f ? 0.0f : 0.5f;
}

void RequirePositive(int64_t value, const char* name) {
    if (value <= 0) throw ArgumentError(std::string("saç iyileştirme ayarı pozitif olmalı: ") + name);
}

}  // namespace

HairBox HairBox::Union(const HairBox& o) const {
    return {std::min(X0, o.X0), std::min(Y0, o.Y0), std::max(X1, o.X1), std::max(Y1, o.Y1)};
}

HairRefiner::HairRefiner(const MatteNetworks& networks, const MatteOptions& options)
    : networks_(networks), options_(options) {
    RequirePositive(options.HairPlusCell, "HairPlusCell");
    RequirePositive(options.HairPlusMargin, "HairPlusMargin");
    RequirePositive(options.HairPlusTile, "HairPlusTile");
    RequirePositive(options.HairPlusMaxSide, "HairPlusMaxSide");
    RequirePositive(options.HairPlusMinSide, "HairPlusMinSide");
    RequirePositive(options.HairPlusMaxPixels, "HairPlusMaxPixels");
    if (options.HairPlusMaxTiles < 0) throw ArgumentError("saç iyileştirme ayarı negatif: HairPlusMaxTiles");
    // Boxes overlaps its tiles by twice the margin, so a tile no larger than that could not
    // advance, and Spans would throw.
    if (int64_t{options.HairPlusTile} <= 2 * int64_t{options.HairPlusMargin}) {
        throw ArgumentError("saç karesi (HairPlusTile) kenar payının (HairPlusMargin) iki katından büyük olmalı");
    }
}

// Covers [a, b) with the fewest tiles that overlap by at least the given amount, up to rounding,
// and spreads them evenly. For 0 to 1000 with tile 400 and overlap 100, n = ceil(900 / 300) = 3
// and the step is 300, giving 0-400, 300-700 and 600-1000.
std::vector<std::pair<int32_t, int32_t>> HairRefiner::Spans(int32_t a, int32_t b, int32_t tile, int32_t overlap) {
    if (overlap < 0 || tile <= overlap) throw ArgumentError("kare boyu örtüşmeden büyük olmalı");
    // A short range comes back whole. Past this line the length exceeds the tile, so n is at least
    // 2 and the division by n - 1 is defined.
    if (int64_t{tile} >= int64_t{b} - a) return {{a, b}};
    const int64_t length = int64_t{b} - a;
    const int64_t n = CeilDiv(length - overlap, int64_t{tile} - overlap);
    const double step = static_cast<double>(length - tile) / static_cast<double>(n - 1);
    std::vector<std::pair<int32_t, int32_t>> spans;
    for (int64_t i = 0; i < n; ++i) {
        const int32_t start = a + RoundToInt32(static_cast<double>(i) * step);
        spans.emplace_back(start, static_cast<int32_t>(std::min<int64_t>(int64_t{start} + tile, b)));
    }
    return spans;
}

// Divides the hot activity by the face height counted in cells, so that the score does not simply
// grow with a larger face. A hot mass of 30 with a face of 320 pixels and cells of 32 gives 3. The
// divisor never falls below 1, which also covers a face height of 0.
double HairRefiner::Frizz(const Plane& trimap, const Plane& alpha, const Plane& headWeight, int32_t w, int32_t h,
                          float faceHeight) const {
    for (const Plane* p : {&trimap, &alpha, &headWeight})
        imaging::RequireCovers(*p, w, h);
    const CellGrid grid(trimap, alpha, headWeight, w, h, options_);
    const double hot = grid.HotMass(0, grid.Rows, 0, grid.Cols);
    return hot / std::max(1.0f, faceHeight / static_cast<float>(options_.HairPlusCell));
}

HairTiles HairRefiner::Boxes(const Plane& trimap, const Plane& alpha, const Plane& headWeight, int32_t w,
                             int32_t h) const {
    for (const Plane* p : {&trimap, &alpha, &headWeight})
        imaging::RequireCovers(*p, w, h);
    const MatteOptions& o = options_;
    const CellGrid grid(trimap, alpha, headWeight, w, h, o);
    std::vector<HairRegion> regions = Regions(grid, w, h, o);
    Merge(regions, o.HairPlusCell);

    HairTiles result;
    std::vector<HairRegion> candidates;
    const int32_t c = o.HairPlusCell;
    const int32_t overlap = 2 * o.HairPlusMargin;
    for (const HairRegion& region : regions) {
        const auto xs = Spans(region.Box.X0, region.Box.X1, o.HairPlusTile, overlap);
        const auto ys = Spans(region.Box.Y0, region.Box.Y1, o.HairPlusTile, overlap);
        for (const auto& [y0, y1] : ys) {
            for (const auto& [x0, x1] : xs) {
                // The mass is taken again for each tile from the cells it touches, partly covered
                // ones included, so overlapping tiles both count the cells they share.
                const double mass = grid.HotMass(y0 / c, static_cast<int32_t>(CeilDiv(y1, c)), x0 / c,
                                                 static_cast<int32_t>(CeilDiv(x1, c)));
                if (mass < o.HairPlusMinMass) continue;
                const HairRegion tile{mass, {x0, y0, x1, y1}};
                candidates.push_back(tile);
                // Counts candidates that are later turned away as well; Refine compares this total
                // with the pixel budget to decide whether to shrink.
                result.CandidateArea += tile.Box.Area();
            }
        }
    }
    // Ranks by mass over the square root of area: mass 6 in 200 x 200 scores 0.03 and goes before
    // mass 8 in 400 x 400 with 0.02. The stable sort leaves ties in region and tile order, which
    // keeps the choice repeatable.
    std::stable_sort(candidates.begin(), candidates.end(), [](const HairRegion& a, const HairRegion& b) {
        return a.Mass / std::sqrt(static_cast<double>(a.Box.Area())) >
               b.Mass / std::sqrt(static_cast<double>(b.Box.Area()));
    });
    int64_t chosenArea = 0;
    for (const HairRegion& tile : candidates) {
        if (static_cast<int32_t>(result.Chosen.size()) >= o.HairPlusMaxTiles) continue;
        // Skips instead of stopping, so a smaller tile further down may still use the budget that
        // is left.
        if (chosenArea + tile.Box.Area() > o.HairPlusMaxPixels) continue;
        result.Chosen.push_back(tile);
        chosenArea += tile.Box.Area();
    }
    return result;
}

HairPlusResult HairRefiner::Refine(const imaging::Rgb& image, const Plane& edgeAlpha, const Plane& trimap,
                                   const Plane& headWeight) const {
    const MatteOptions& o = options_;
    const int32_t w = image.Width;
    const int32_t h = image.Height;
    for (const Plane* p : {&edgeAlpha, &trimap, &headWeight, &image.R, &image.G, &image.B}) {
        imaging::RequireCovers(*p, w, h);
    }
    const double longer = std::max(w, h);

    // The planes at refinement scale s.
    struct Scaled {
        double S = 1;
        int32_t W = 0, H = 0;
        imaging::Rgb Image{0, 0};
        Plane Alpha, Head, Trimap;
        HairTiles Tiles;
    };
    // Prepares the planes at scale s and chooses tiles on them. At scale 1 Image, Alpha and Head
    // stay empty and the caller's planes are used directly; the trimap is copied in that case
    // because it is about to be snapped.
    auto attempt = [&](double s) {
        Scaled a;
        a.S = s;
        a.W = s < 1 ? std::max(1, RoundToInt32(w * s)) : w;
        a.H = s < 1 ? std::max(1, RoundToInt32(h * s)) : h;
        if (s < 1) {
            a.Image = Img::ResizeRgb(image, a.W, a.H);
            a.Alpha = Img::ResizeMap(edgeAlpha, w, h, a.W, a.H);
            a.Head = Img::ResizeMap(headWeight, w, h, a.W, a.H);
            a.Trimap = Img::ResizeMap(trimap, w, h, a.W, a.H);
        } else {
            a.Trimap = trimap;
        }
        Requantise(a.Trimap);
        a.Tiles = s < 1 ? Boxes(a.Trimap, a.Alpha, a.Head, a.W, a.H) : Boxes(a.Trimap, edgeAlpha, headWeight, w, h);
        return a;
    };

    // Only ever shrinks: a longer side of 6000 with a limit of 3000 gives 0.5, and a smaller image
    // keeps 1.
    const double s0 = std::min(1.0, o.HairPlusMaxSide / longer);
    Scaled scaled = attempt(s0);
    if (scaled.Tiles.CandidateArea > o.HairPlusMaxPixels) {
        const double floor = std::min(s0, o.HairPlusMinSide / longer);
        if (s0 > floor + 0.000001) {
            const double ratio =
                static_cast<double>(o.HairPlusMaxPixels) / static_cast<double>(scaled.Tiles.CandidateArea);
            // Area falls with the square of the scale, hence the root. If the candidates cover
            // four times the budget at scale 1, the new scale is 0.5 * 0.97 = 0.485, the 0.97
            // leaving some slack. The floor stops the image from getting too small, and there is
            // just this one retry, since Boxes enforces the budget anyway.
            scaled = attempt(std::max(floor, std::sqrt(ratio) * s0 * 0.97));
        }
    }
    HairPlusResult result;
    result.Alpha = edgeAlpha;
    if (scaled.Tiles.Chosen.empty()) return result;

    const bool shrunk = scaled.S < 1;
    const imaging::Rgb& img = shrunk ? scaled.Image : image;
    const Plane& band = scaled.Trimap;
    const int32_t sw = scaled.W;
    const int32_t sh = scaled.H;
    const auto usw = static_cast<size_t>(sw);
    Plane weighted(usw * static_cast<size_t>(sh), 0.0f);
    Plane weights(weighted.size(), 0.0f);
    const auto m = static_cast<float>(o.HairPlusMargin);
    for (const HairRegion& tile : scaled.Tiles.Chosen) {
        const HairBox& b = tile.Box;
        const int32_t bw = b.W();
        const int32_t bh = b.H();
        // Sides are padded up to a multiple of 32, so 500 becomes 512. The box sits at the top
        // left and the padding keeps the tensor's initial zeros.
        const int32_t pw = static_cast<int32_t>(CeilDiv(bw, 32) * 32);
        const int32_t ph = static_cast<int32_t>(CeilDiv(bh, 32) * 32);
        const size_t plane = static_cast<size_t>(pw) * static_cast<size_t>(ph);
        std::vector<float> tensor(4 * plane, 0.0f);
        for (int32_t j = 0; j < bh; ++j) {
            for (int32_t k = 0; k < bw; ++k) {
                const size_t from = static_cast<size_t>(b.Y0 + j) * usw + static_cast<size_t>(b.X0 + k);
                const size_t to = static_cast<size_t>(j) * static_cast<size_t>(pw) + static_cast<size_t>(k);
                // The four planes lie one after another: colours moved from 0..1 to -1..1, then
                // the trimap unchanged.
                tensor[to] = (img.R[from] - 0.5f) * 2.0f;
                tensor[plane + to] = (img.G[from] - 0.5f) * 2.0f;
                tensor[2 * plane + to] = (img.B[from] - 0.5f) * 2.0f;
                tensor[3 * plane + to] = band[from];
            }
        }
        const std::vector<float> out = networks_.VitMatte(tensor, pw, ph);
        for (int32_t j = 0; j < bh; ++j) {
            for (int32_t k = 0; k < bw; ++k) {
                const size_t at = static_cast<size_t>(b.Y0 + j) * usw + static_cast<size_t>(b.X0 + k);
                if (band[at] != 0.5f) continue;
                // Fades the tile in over m pixels from each side: with m = 16 the first column
                // weighs 1/16 and the sixteenth 1. A side on the image border keeps full weight,
                // as no other tile lies beyond it to take over.
                const float left = b.X0 == 0 ? 1.0f : Clamp01(static_cast<float>(k + 1) / m);
                const float right = b.X1 == sw ? 1.0f : Clamp01(static_cast<float>(bw - k) / m);
                const float top = b.Y0 == 0 ? 1.0f : Clamp01(static_cast<float>(j + 1) / m);
                const float bottom = b.Y1 == sh ? 1.0f : Clamp01(static_cast<float>(bh - j) / m);
                const float weight = std::min(std::min(top, bottom), std::min(left, right));
                if (!(weight > 0.0f)) continue;
                weighted[at] +=
                    Clamp01(out[static_cast<size_t>(j) * static_cast<size_t>(pw) + static_cast<size_t>(k)]) * weight;
                weights[at] += weight;
            }
        }
        result.Pixels += b.Area();
        ++result.Tiles;
    }
    Plane coverage(weights.size());
    for (size_t i = 0; i < weights.size(); ++i) {
        coverage[i] = std::min(1.0f, weights[i]);
        // Leaves the weighted mean alpha multiplied by coverage. Two tiles giving 0.4 and 0.8 at
        // weight 0.75 each sum to 0.9 over 1.5, a mean of 0.6 at coverage 1.
        if (weights[i] > 0.0f) weighted[i] = coverage[i] * weighted[i] / weights[i];
    }
    // Resizing the premultiplied alpha together with its coverage lets the division below cancel
    // the zeros of untouched pixels, which would otherwise darken the rim.
    if (shrunk) {
        weighted = Img::ResizeMap(weighted, sw, sh, w, h);
        coverage = Img::ResizeMap(coverage, sw, sh, w, h);
    }
    for (size_t i = 0; i < result.Alpha.size(); ++i) {
        // The caller's full-size trimap decides here, so known pixels keep their alpha whatever
        // the shrunken band held. The coverage limit avoids dividing by almost nothing.
        if (trimap[i] != 0.5f || !(coverage[i] > 0.01f)) continue;
        const float a = Clamp01(weighted[i] / coverage[i]);
        // Both the tile's fade and the head weight limit the change. At coverage 1 and head weight
        // 0.5, an edge alpha of 0.2 and a refined 0.6 give 0.4.
        const float k = std::min(1.0f, coverage[i]) * headWeight[i];
        result.Alpha[i] = (1.0f - k) * result.Alpha[i] + k * a;
    }
    return result;
}

}  // namespace velmaro::matte
