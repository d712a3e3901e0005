/*
 * Finds the best sheet arrangement by exhaustive search. Compute takes the margins off the paper,
 * asks Options for the column counts and orientations of each group that fit the width, and steps
 * through their combinations with Cartesian. Evaluate tests a combination against the height and
 * ranks it, and the best Candidate goes to Place, which turns it into cell coordinates and
 * warnings. The work grows with the product of the option counts, so each added group multiplies
 * it.
 */
#include "core/print/LayoutEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "base/Errors.h"
#include "base/Rounding.h"
#include "core/print/NumberText.h"

namespace velmaro::print {

namespace {

// Slack for rounding error: sums and quotients of sizes such as 101.6 can land a hair off the
// exact value, and a perfect fit must not be rejected or reported as squeezed for that.
constexpr double kEpsilon = 1e-9;

double Round6(double value) {
    return Rounding::ToDecimals(value, 6);
}

std::string NoFitMessage(const Paper& paper, const std::vector<Group>& groups, double margin) {
    std::string text = "Sığmıyor: ";
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i > 0) text += " + ";
        const Group& g = groups[i];
        text += std::to_string(g.Count) + "×" + NumberText::Shortest(g.Size.WidthMm) + "×" +
                NumberText::Shortest(g.Size.HeightMm);
    }
    return text + " → " + paper.Name + " (" + NumberText::Shortest(paper.WidthMm) + "×" +
           NumberText::Shortest(paper.HeightMm) + " mm, kenar " + NumberText::Shortest(margin) + " mm)";
}

// An odometer over one index per group: the last group varies fastest.
class Cartesian {
public:
    // Keeps a reference to the choices, so they must outlive this object. Each inner list must be
    // non-empty, because index 0 is taken as valid from the start.
    explicit Cartesian(const std::vector<std::vector<LayoutEngine::Option>>& choices)
        : choices_(choices), index_(choices.size(), 0) {}

    const std::vector<std::size_t>& Current() const { return index_; }

    // Moves to the next combination; false after the last one.
    bool Next() {
        // Carries like a counter: with 2 and 3 choices the order is 00, 01, 02, 10, 11, 12. On the
        // final false the first index is already past its end, so Current() must not be used for
        // lookups afterwards.
        for (std::size_t g = index_.size(); g-- > 0;) {
            if (++index_[g] < choices_[g].size()) return true;
            if (g == 0) return false;
            index_[g] = 0;
        }
        return false;
    }

private:
    const std::vector<std::vector<LayoutEngine::Option>>& choices_;
    std::vector<std::size_t> index_;
};

struct Score {
    int32_t Squeezed = 0;
    int32_t Turned = 0;
    double Used = 0;

    // Lexicographic, lower is better: one squeezed gap outweighs any number of turned groups, and
    // the height decides only when both counts are equal.
    bool operator<(const Score& o) const {
        return std::tie(Squeezed, Turned, Used) < std::tie(o.Squeezed, o.Turned, o.Used);
    }
};

struct Candidate {
    // Parallel to the groups: Picked[g] belongs to groups[g], which Place relies on.
    std::vector<LayoutEngine::Option> Picked;
    Score Rank;
    double GapY = 0;
    int64_t Rows = 0;
};

// Scores one combination; nothing when it is too high for the paper or needs a
// narrower vertical gap that the options forbid.
std::optional<Candidate> Evaluate(std::vector<LayoutEngine::Option> picked, double height, const LayoutOptions& o) {
    int64_t rows = 0;
    double stack = 0;
    for (const auto& option : picked) {
        rows += option.Rows;
        stack += option.Rows * option.Ch;
    }
    if (stack > height + kEpsilon) return std::nullopt;
    const double gap = o.GapMm;
    // Spreads the spare height over the gaps between rows, capped at the wanted gap. Three rows of
    // 49 mm on 150 mm leave 3 mm for two gaps, so gy is 1.5 instead of 2. A single row has no gap,
    // and the test also avoids dividing by zero.
    const double gy = rows <= 1 ? gap : std::min(gap, (height - stack) / static_cast<double>(rows - 1));
    const bool verticalSqueezed = gy < gap - kEpsilon;
    if (verticalSqueezed && !o.AllowZeroGapFallback) return std::nullopt;

    Candidate candidate;
    for (const auto& option : picked) {
        if (option.Cols > 1 && option.Gx < gap - kEpsilon) ++candidate.Rank.Squeezed;
        if (option.Rot) ++candidate.Rank.Turned;
    }
    // The vertical gap is shared by the whole sheet, so it adds one at most, while horizontal
    // squeezing above counts once per affected group.
    if (rows > 1 && verticalSqueezed) ++candidate.Rank.Squeezed;
    // Full height of the stack with its gaps; Place also needs it to centre the stack.
    candidate.Rank.Used = stack + static_cast<double>(rows - 1) * gy;
    candidate.GapY = gy;
    candidate.Rows = rows;
    candidate.Picked = std::move(picked);
    return candidate;
}

std::string HorizontalWarning(const std::string& sizeId, double gap, double gx) {
    return sizeId + ": yatayda " + NumberText::Shortest(gap) + " mm boşluk sığmadı → " + NumberText::UpTo(gx, 2) +
           " mm" + (gx < kEpsilon ? " (bitişik, ortak kesim çizgisi)." : ".");
}

SheetLayout Place(const Paper& paper, const std::vector<Group>& groups, const Candidate& chosen,
                  const LayoutOptions& o) {
    const double margin = o.MarginMm;
    const double width = paper.WidthMm - 2 * margin;
    const double height = paper.HeightMm - 2 * margin;
    const double gap = o.GapMm;
    const double gy = chosen.GapY;

    SheetLayout layout;
    layout.Paper = paper;
    double gapX = gap;
    // Top edge of the current block, moved down after each group.
    double y0 = margin + (height - chosen.Rank.Used) / 2;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const auto& option = chosen.Picked[g];
        const std::string& sizeId = groups[g].Size.Id;
        for (int32_t k = 0; k < groups[g].Count; ++k) {
            // Cells fill row by row. Five prints in two columns give rows of 2, 2 and 1, and the
            // last one stays at the left of the block because x is derived from the full block
            // width.
            const int32_t row = k / option.Cols;
            const int32_t column = k % option.Cols;
            const double x = margin + (width - option.Bw) / 2 + (option.Cw + option.Gx) * column;
            const double y = y0 + (option.Ch + gy) * row;
            layout.Cells.push_back(Cell{sizeId, Round6(x), Round6(y), option.Cw, option.Ch, option.Rot});
        }
        // Same condition as in Evaluate, so a warning appears exactly for the groups that were
        // counted as squeezed horizontally.
        if (option.Cols > 1 && option.Gx < gap - kEpsilon) {
            layout.Warnings.push_back(HorizontalWarning(sizeId, gap, option.Gx));
            gapX = std::min(gapX, option.Gx);
        }
        if (option.Rot) layout.Warnings.push_back(sizeId + ": sığdırmak için 90° döndürüldü.");
        // Adds one gap per row, including one after the block's last row, which separates it from
        // the next block.
        y0 += option.Rows * gy + option.Rows * option.Ch;
    }
    if (gy < gap - kEpsilon && chosen.Rows > 1) {
        layout.Warnings.push_back("Dikeyde " + NumberText::Shortest(gap) + " mm boşluk sığmadı → " +
                                  NumberText::UpTo(gy, 2) + " mm.");
    }
    // The reported horizontal gap is the smallest one used by any group, as each group can have
    // its own.
    layout.GapX = Round6(gapX);
    layout.GapY = Round6(gy);
    return layout;
}

}  // namespace

std::vector<LayoutEngine::Option> LayoutEngine::Options(const Group& group, double usableWidth,
                                                        const LayoutOptions& o) {
    const double w = group.Size.WidthMm;
    const double h = group.Size.HeightMm;
    const int64_t n = group.Count;
    const double gap = o.GapMm;

    std::vector<bool> orientations;
    // ForceRotate wins over AllowRotate. A square is left unturned in either case, since turning
    // it would only duplicate its options.
    if (o.ForceRotate && w != h) {
        orientations = {true};
    } else if (o.AllowRotate && w != h) {
        orientations = {false, true};
    } else {
        orientations = {false};
    }

    std::vector<Option> options;
    for (const bool rot : orientations) {
        const double cw = rot ? h : w;
        const double ch = rot ? w : h;
        const int64_t fitting = TruncateToInt32(std::floor(usableWidth / cw + kEpsilon));
        // A group with a count of zero or less gets no options here, which Compute then reports as
        // not fitting.
        const int64_t largest = std::min(n, fitting);
        for (int64_t cols = 1; cols <= largest; ++cols) {
            // Same rule as for the rows: two 50 mm columns on 100 mm leave a gap of 0, three of 32
            // mm leave 4 / 2 = 2 mm.
            const double gx =
                cols == 1 ? gap : std::min(gap, (usableWidth - cols * cw) / static_cast<double>(cols - 1));
            if (gx < gap - kEpsilon && !o.AllowZeroGapFallback) continue;
            // Division rounded up: 5 prints in 2 columns need (5 + 1) / 2 = 3 rows.
            const auto rows = static_cast<int32_t>((n + cols - 1) / cols);
            const double bw = cols * cw + static_cast<double>(cols - 1) * gx;
            options.push_back(Option{rot, gx, static_cast<int32_t>(cols), rows, cw, ch, bw});
        }
    }
    return options;
}

SheetLayout LayoutEngine::Compute(const Paper& paper, const std::vector<Group>& groups,
                                  const std::optional<LayoutOptions>& options) {
    const LayoutOptions o = options.value_or(LayoutOptions{});
    if (groups.empty()) throw ArgumentError("En az bir grup gerekir");
    const double width = paper.WidthMm - 2 * o.MarginMm;
    const double height = paper.HeightMm - 2 * o.MarginMm;

    std::vector<std::vector<Option>> choices;
    for (const Group& group : groups) {
        choices.push_back(Options(group, width, o));
        // Fails before the search when a group cannot fit the width by itself; this also
        // guarantees the non-empty lists that Cartesian needs.
        if (choices.back().empty()) throw InvalidOperationError(NoFitMessage(paper, groups, o.MarginMm));
    }

    std::optional<Candidate> best;
    Cartesian combination(choices);
    do {
        std::vector<Option> picked;
        picked.reserve(groups.size());
        for (std::size_t g = 0; g < groups.size(); ++g)
            picked.push_back(choices[g][combination.Current()[g]]);
        auto candidate = Evaluate(std::move(picked), height, o);
        // The strict comparison keeps the earlier candidate on a tie, so the enumeration order in
        // Options affects the result.
        if (candidate && (!best || candidate->Rank < best->Rank)) best = std::move(candidate);
    } while (combination.Next());

    // Reached when every group fits the width but no combination passes the height and gap checks
    // in Evaluate.
    if (!best) throw InvalidOperationError(NoFitMessage(paper, groups, o.MarginMm));
    return Place(paper, groups, *best, o);
}

}  // namespace velmaro::print
