/*
 * Decides whether an image shows a sheet of prints and narrows the region to the print with the
 * largest face. Analyse marks white pixels, turns the white counts per row and column into bands
 * of picture content, and looks up the bands that hold the largest face. It then bounds the region
 * away from similar faces and, for a sheet, lets TrimPaper cut the remaining white edges. The
 * steps share one region that shrinks from one to the next, and How records which of them shaped
 * it.
 */
#include "core/analyze/SheetDetector.h"

#include <algorithm>
#include <cmath>

#include "base/Rounding.h"

namespace velmaro::analyze {
namespace {

using imaging::RectI;

constexpr float WhiteLevel = 0.88235295f;  // 225 / 255

// One flag per pixel, row by row, with the number of white pixels in each row and each column.
struct WhiteMask {
    std::vector<uint8_t> Mask;
    std::vector<int32_t> Rows;
    std::vector<int32_t> Columns;
};

WhiteMask White(const imaging::Rgb& image) {
    const int32_t w = image.Width, h = image.Height;
    WhiteMask white{std::vector<uint8_t>(static_cast<size_t>(w) * h), std::vector<int32_t>(static_cast<size_t>(h)),
                    std::vector<int32_t>(static_cast<size_t>(w))};
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (image.R[i] >= WhiteLevel && image.G[i] >= WhiteLevel && image.B[i] >= WhiteLevel) {
                white.Mask[i] = 1;
                white.Rows[static_cast<size_t>(y)]++;
                white.Columns[static_cast<size_t>(x)]++;
            }
        }
    }
    return white;
}

// The first face wins a tie. The list must not be empty, which Analyse checks beforehand.
size_t Largest(const std::vector<Face>& faces) {
    size_t best = 0;
    for (size_t i = 1; i < faces.size(); ++i) {
        if (faces[i].Area() > faces[best].Area()) best = i;
    }
    return best;
}

// The end is exclusive, so a centre on the border of two adjoining bands belongs to the second one
// alone.
bool Holds(const LineBand& band, float v) {
    return static_cast<float>(band.first) <= v && v < static_cast<float>(band.second);
}

// The empty band {0, 0} means that v lies in a gutter or margin; Analyse then finds no paper
// around the face.
LineBand BandOf(const std::vector<LineBand>& bands, float v) {
    for (const LineBand& band : bands) {
        if (Holds(band, v)) return band;
    }
    return {0, 0};
}

int32_t CellsWithFaces(const std::vector<LineBand>& rows, const std::vector<LineBand>& columns,
                       const std::vector<Face>& similar) {
    int32_t cells = 0;
    for (const LineBand& row : rows) {
        for (const LineBand& column : columns) {
            const bool held = std::any_of(similar.begin(), similar.end(),
                                          [&](const Face& f) { return Holds(row, f.Cy()) && Holds(column, f.Cx()); });
            if (held) ++cells;
        }
    }
    return cells;
}

// Bounds the largest face away from each similar neighbour, halfway between the centres.
RectI SplitFromNeighbours(const std::vector<Face>& similar, size_t largest, int32_t w, int32_t h) {
    const float cx = similar[largest].Cx(), cy = similar[largest].Cy();
    float left = 0, top = 0, right = static_cast<float>(w), bottom = static_cast<float>(h);
    for (size_t i = 0; i < similar.size(); ++i) {
        if (i == largest) continue;
        const float ox = similar[i].X + 0.5f * similar[i].W;
        const float oy = similar[i].Y + 0.5f * similar[i].H;
        // The axis on which the centres lie further apart decides the cut. With the largest face
        // at (100, 100) and a neighbour at (300, 150), 200 exceeds 50, so the right bound becomes
        // 200. Equal distances cut between top and bottom.
        if (std::abs(ox - cx) > std::abs(oy - cy)) {
            const float mid = (ox + cx) * 0.5f;
            if (cx > ox) {
                left = std::max(left, mid);
            } else {
                right = std::min(right, mid);
            }
        } else {
            const float mid = (oy + cy) * 0.5f;
            if (cy > oy) {
                top = std::max(top, mid);
            } else {
                bottom = std::min(bottom, mid);
            }
        }
    }
    return {TruncateToInt32(left), TruncateToInt32(top), TruncateToInt32(right), TruncateToInt32(bottom)};
}

// A line of the region is white when at least 97 % of its span is white.
bool WhiteRow(const std::vector<uint8_t>& mask, int32_t w, int32_t y, int32_t x0, int32_t x1) {
    int32_t count = 0;
    for (int32_t x = x0; x < x1; ++x)
        count += mask[static_cast<size_t>(y) * w + x];
    return count >= (x1 - x0) * 0.97;
}

bool WhiteColumn(const std::vector<uint8_t>& mask, int32_t w, int32_t x, int32_t y0, int32_t y1) {
    int32_t count = 0;
    for (int32_t y = y0; y < y1; ++y)
        count += mask[static_cast<size_t>(y) * w + x];
    return count >= (y1 - y0) * 0.97;
}

}  // namespace

// full is the length of one line and n the number of lines. For n = 1200, inner white gaps of
// fewer than 7 lines are filled and bands shorter than 96 lines are dropped.
std::vector<LineBand> SheetDetector::Intervals(const std::vector<int32_t>& counts, int32_t full, int32_t n) {
    std::vector<bool> white(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        white[static_cast<size_t>(i)] = counts[static_cast<size_t>(i)] >= full * 0.97;
    const int32_t minGap = std::max(2, TruncateToInt32(n * 0.006));
    for (int32_t i = 0; i < n;) {
        if (!white[static_cast<size_t>(i)]) {
            ++i;
            continue;
        }
        int32_t j = i;
        while (j < n && white[static_cast<size_t>(j)])
            ++j;
        // A white run touching either end of the image is kept however thin it is, because it is a
        // margin and not a gap inside a print.
        if (i > 0 && j < n && j - i < minGap) std::fill(white.begin() + i, white.begin() + j, false);
        i = j;
    }
    std::vector<LineBand> bands;
    for (int32_t i = 0; i < n;) {
        if (white[static_cast<size_t>(i)]) {
            ++i;
            continue;
        }
        int32_t j = i;
        while (j < n && !white[static_cast<size_t>(j)])
            ++j;
        if (j - i >= n * 0.08) bands.emplace_back(i, j);
        i = j;
    }
    if (bands.empty()) bands.emplace_back(0, n);
    return bands;
}

RectI SheetDetector::TrimPaper(const std::vector<uint8_t>& mask, int32_t w, int32_t h, const RectI& region,
                               const Face& face, std::string& how) {
    // The clamps leave at least one row and one column, so the scans below stay inside the mask
    // even for an empty region. They need w and h of at least 1.
    const int32_t x0 = std::clamp(region.Left, 0, w - 1);
    const int32_t x1 = std::clamp(region.Right, x0 + 1, w);
    const int32_t y0 = std::clamp(region.Top, 0, h - 1);
    const int32_t y1 = std::clamp(region.Bottom, y0 + 1, h);
    // The downward scan starts a tenth of the face height below the face box, so white rows across
    // the face cannot end the print.
    const int32_t faceBottom = TruncateToInt32(face.Y + face.H * 1.1f);
    const int32_t faceLeft = TruncateToInt32(face.X);
    const int32_t faceRight = TruncateToInt32(face.X + face.W);

    int32_t bottom = y1;
    for (int32_t y = std::max(faceBottom, y0), run = 0; y < y1; ++y) {
        run = WhiteRow(mask, w, y, x0, x1) ? run + 1 : 0;
        if (run == 3) {
            // Three white rows in a row count as paper, and the cut falls on the first of them:
            // with rows 500 to 502 white, y is 502 and the exclusive bottom becomes 500.
            bottom = y - 2;
            break;
        }
    }
    int32_t left = x0;
    for (int32_t x = std::min(faceLeft, x1 - 1), run = 0; x >= x0; --x) {
        // The columns are judged down to the new bottom, so the bottom has to be found first;
        // otherwise content below the cut could keep a paper column from counting as white.
        run = WhiteColumn(mask, w, x, y0, bottom) ? run + 1 : 0;
        if (run == 3) {
            // Walking left, x is the outermost of the three white columns: for 40, 39 and 38 the
            // print starts at 41.
            left = x + 3;
            break;
        }
    }
    int32_t right = x1;
    for (int32_t x = std::max(faceRight, x0), run = 0; x < x1; ++x) {
        run = WhiteColumn(mask, w, x, y0, bottom) ? run + 1 : 0;
        if (run == 3) {
            right = x - 2;
            break;
        }
    }
    if (bottom == y1 && left == x0 && right == x1) return region;
    how += "+trim";
    return {std::max(region.Left, left), region.Top, std::min(region.Right, right), std::min(region.Bottom, bottom)};
}

SheetResult SheetDetector::Analyse(const imaging::Rgb& image, const std::vector<Face>& faces) {
    const int32_t w = image.Width, h = image.Height;
    if (faces.empty()) return {false, 0, 1, RectI{0, 0, w, h}, "no-face"};

    const Face& largest = faces[Largest(faces)];
    const float limit = 0.4f * largest.Area();
    std::vector<Face> similar;
    size_t largestInSimilar = 0;
    for (const Face& face : faces) {
        // The index is taken before the push, so it is the place the largest face gets in similar,
        // which SplitFromNeighbours needs to skip it.
        if (&face == &largest) largestInSimilar = similar.size();
        if (face.Area() >= limit || &face == &largest) similar.push_back(face);
    }

    const WhiteMask white = White(image);
    // A row is w pixels long and there are h of them; for the columns the two swap.
    const std::vector<LineBand> rows = Intervals(white.Rows, w, h);
    const std::vector<LineBand> columns = Intervals(white.Columns, h, w);
    const LineBand row = BandOf(rows, largest.Cy());
    const LineBand column = BandOf(columns, largest.Cx());
    const int32_t cells = CellsWithFaces(rows, columns, similar);

    SheetResult result{false, static_cast<int32_t>(similar.size()), std::max(1, cells), RectI{0, 0, w, h}, "full"};
    // Paper needs the largest face inside a row band and a column band, plus a sign of white
    // around it: a second band, or a band covering less than 97 % of its side. In a 1000 pixel
    // wide image with one full-height row band, a single column band of 980 is no paper, while one
    // of 960 is.
    const bool paper = row.second > row.first && column.second > column.first &&
                       (rows.size() > 1 || columns.size() > 1 || row.second - row.first < h * 0.97 ||
                        column.second - column.first < w * 0.97);
    if (paper) {
        const int32_t padX = TruncateToInt32(static_cast<float>(w) * 0.015f);
        const int32_t padY = TruncateToInt32(static_cast<float>(h) * 0.015f);
        // The band is widened by 1.5 % of the image side and clipped to the image. At a width of
        // 1100 the pad is 16, so columns 100 to 480 become 84 to 496.
        result.Region = RectI{0, 0, w, h}.Intersect(
            RectI{column.first - padX, row.first - padY, column.second + padX, row.second + padY});
        result.How = rows.size() * columns.size() >= 2 ? "grid" : "margin";
    }
    if (similar.size() >= 2) {
        const RectI split = result.Region.Intersect(SplitFromNeighbours(similar, largestInSimilar, w, h));
        if (split != result.Region) {
            result.Region = split;
            result.How = result.How == "full" ? "faces" : result.How + "+faces";
        }
    }
    // Several faces alone are several people; a sheet also needs paper around its prints.
    result.IsSheet = paper && (similar.size() >= 2 || cells >= 2);
    // Trimming is limited to sheets because a white wall behind a single person would otherwise be
    // cut away as paper.
    if (result.IsSheet) result.Region = TrimPaper(white.Mask, w, h, result.Region, largest, result.How);
    return result;
}

}  // namespace velmaro::analyze
