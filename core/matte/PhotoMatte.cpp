#include "core/matte/PhotoMatte.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <vector>

#include "core/imaging/Par.h"
#include "core/matte/BandLaplacian.h"
#include "core/matte/ConjugateGradient.h"

namespace velmaro::matte {
namespace {

using imaging::BoolMask;
using imaging::EachPixel;
using imaging::Img;
using imaging::Plane;
using imaging::Rgb;

constexpr float Sure = 1.0f;
constexpr float Unsure = 0.5f;
// The segmentation's value from which it is sure of the person.
constexpr float SurePerson = 0.9f;

size_t CountOf(int32_t w, int32_t h) {
    return static_cast<size_t>(w) * static_cast<size_t>(h);
}

// Colour frequencies of one side (person or backdrop) over a coarse RGB grid,
// smoothed over neighbouring cells so that a colour between two samples still
// counts, and normalised to a share.
class ColourModel {
public:
    static constexpr int32_t Cells = 16;

    void Add(float r, float g, float b, float weight = 1.0f) {
        counts_[Cell(r, g, b)] += weight;
        total_ += weight;
    }

    double Total() const { return total_; }

    void Finish() {
        std::array<float, Cells * Cells * Cells> smooth{};
        for (int32_t r = 0; r < Cells; ++r) {
            for (int32_t g = 0; g < Cells; ++g) {
                for (int32_t b = 0; b < Cells; ++b) {
                    float sum = 0;
                    for (int32_t dr = std::max(0, r - 1); dr <= std::min(Cells - 1, r + 1); ++dr) {
                        for (int32_t dg = std::max(0, g - 1); dg <= std::min(Cells - 1, g + 1); ++dg) {
                            for (int32_t db = std::max(0, b - 1); db <= std::min(Cells - 1, b + 1); ++db)
                                sum += counts_[Index(dr, dg, db)];
                        }
                    }
                    smooth[Index(r, g, b)] = sum / static_cast<float>(std::max(1.0, total_) * 27.0);
                }
            }
        }
        counts_ = smooth;
    }

    float Share(float r, float g, float b) const { return counts_[Cell(r, g, b)]; }

private:
    static size_t Index(int32_t r, int32_t g, int32_t b) { return static_cast<size_t>((r * Cells + g) * Cells + b); }
    static int32_t Level(float v) {
        return std::clamp(static_cast<int32_t>(std::isnan(v) ? 0.0f : v * Cells), 0, Cells - 1);
    }
    static size_t Cell(float r, float g, float b) { return Index(Level(r), Level(g), Level(b)); }

    std::array<float, Cells * Cells * Cells> counts_{};
    double total_ = 0;
};

// Runs visit(n) for pixel i and each of its 8 neighbours n inside the image.
template <typename Visit>
void EachNeighbour(int32_t w, int32_t h, int32_t i, const Visit& visit) {
    const int32_t x = i % w, y = i / w;
    for (int32_t ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1); ++ny) {
        for (int32_t nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1); ++nx)
            visit(static_cast<size_t>(ny) * static_cast<size_t>(w) + static_cast<size_t>(nx));
    }
}

// The pixels reachable from the seeds (8-neighbourhood) through passable pixels;
// seeds count only when passable themselves.
BoolMask Reach(int32_t w, int32_t h, const BoolMask& seeds, const BoolMask& passable) {
    BoolMask reached(seeds.size());
    std::vector<int32_t> stack;
    for (size_t i = 0; i < seeds.size(); ++i) {
        if (seeds[i] && passable[i]) {
            reached[i] = 1;
            stack.push_back(static_cast<int32_t>(i));
        }
    }
    while (!stack.empty()) {
        const int32_t i = stack.back();
        stack.pop_back();
        EachNeighbour(w, h, i, [&](size_t n) {
            if (reached[n] || !passable[n]) return;
            reached[n] = 1;
            stack.push_back(static_cast<int32_t>(n));
        });
    }
    return reached;
}

// 1 inside the patches of mask wider than 2 * thin, faded to 0 over a few pixels
// around them so that where a patch meets a kept edge no cut shows. Worked out on
// a copy a quarter of thin smaller, which a wide patch does not notice.
Plane SmudgeFade(const BoolMask& mask, int32_t w, int32_t h, int32_t thin) {
    const int32_t step = std::max(1, thin / 4);
    const int32_t sw = (w + step - 1) / step, sh = (h + step - 1) / step;
    Plane share(mask.size());
    for (size_t i = 0; i < mask.size(); ++i)
        share[i] = mask[i] ? 1.0f : 0.0f;
    if (step > 1) share = Img::Downsample(share, w, h, sw, sh);
    BoolMask small(share.size());
    for (size_t i = 0; i < share.size(); ++i)
        small[i] = share[i] > 0.5f ? 1 : 0;
    const int32_t r = std::max(1, thin / step);
    const BoolMask wide = Img::Dilate(Img::Erode(small, sw, sh, r), sw, sh, r);
    Plane fade(wide.size());
    for (size_t i = 0; i < wide.size(); ++i)
        fade[i] = wide[i] ? 1.0f : 0.0f;
    const int32_t soft = std::max(1, (thin / 2 + 1) / step);
    fade = Img::Box(Img::Box(fade, sw, sh, soft), sw, sh, soft);
    return step > 1 ? Img::ResizeMap(fade, sw, sh, w, h) : fade;
}

// The widest an edge or a strand of hair runs with half alpha, in pixels.
int32_t ThinWidth(const HeadShoulders& region) {
    return std::max(2, static_cast<int32_t>(0.025f * region.FaceHeight()));
}

// The patches of mask (8-neighbourhood): each pixel's patch number, -1 outside.
struct Patches {
    std::vector<int32_t> Of;
    int32_t Count = 0;
};

Patches Label(int32_t w, int32_t h, const BoolMask& mask) {
    Patches patches{std::vector<int32_t>(mask.size(), -1), 0};
    std::vector<int32_t> stack;
    for (size_t start = 0; start < mask.size(); ++start) {
        if (!mask[start] || patches.Of[start] >= 0) continue;
        const int32_t number = patches.Count++;
        patches.Of[start] = number;
        stack.push_back(static_cast<int32_t>(start));
        while (!stack.empty()) {
            const int32_t i = stack.back();
            stack.pop_back();
            EachNeighbour(w, h, i, [&](size_t n) {
                if (!mask[n] || patches.Of[n] >= 0) return;
                patches.Of[n] = number;
                stack.push_back(static_cast<int32_t>(n));
            });
        }
    }
    return patches;
}

// Which colours occur, on a grid of ColourSet::Levels steps per channel; a colour
// counts as present when it or a neighbouring cell was added.
class ColourSet {
public:
    static constexpr int32_t Levels = 32;

    void Add(float r, float g, float b) { cells_.set(Index(Level(r), Level(g), Level(b))); }

    bool Near(float r, float g, float b) const {
        const int32_t lr = Level(r), lg = Level(g), lb = Level(b);
        for (int32_t nr = std::max(0, lr - 1); nr <= std::min(Levels - 1, lr + 1); ++nr) {
            for (int32_t ng = std::max(0, lg - 1); ng <= std::min(Levels - 1, lg + 1); ++ng) {
                for (int32_t nb = std::max(0, lb - 1); nb <= std::min(Levels - 1, lb + 1); ++nb) {
                    if (cells_.test(Index(nr, ng, nb))) return true;
                }
            }
        }
        return false;
    }

private:
    static size_t Index(int32_t r, int32_t g, int32_t b) { return static_cast<size_t>((r * Levels + g) * Levels + b); }
    static int32_t Level(float v) {
        return std::clamp(static_cast<int32_t>(std::isnan(v) ? 0.0f : v * Levels), 0, Levels - 1);
    }

    std::bitset<Levels * Levels * Levels> cells_;
};

// What the pixels just around a patch say about it.
struct Surroundings {
    int64_t Pixels = 0;    // of the patch
    int64_t Unlike = 0;    // patch pixels of a colour the backdrop around it lacks
    int64_t Backdrop = 0;  // backdrop pixels within reach
    int64_t Outline = 0;   // pixels at most two steps from the patch
    int64_t Attached = 0;  // of those, the ones the segmentation was sure of
};

// The patches of unsure that are solid parts of the person, not something of the
// backdrop's: a light rim of a collar, a lock of hair of a colour between skin and
// backdrop (the band solvers leave such things half transparent). Such a patch
// runs along the sure person for a long stretch (minRun pixels) and a good share
// of its outline, and most of its pixels have a colour that the backdrop within
// reach lacks. A shadow or a fringe on a flag has the backdrop's colours around
// it; an object standing off the person (a chair beside a shoulder) touches the
// sure person only briefly, and so does the backdrop seen in a corner between
// the jaw and a collar, which may be darker than the rest of the backdrop.
BoolMask SolidPatches(const Rgb& image, const Plane& alpha, const Plane& segmentation, const BoolMask& unsure,
                      int32_t reach, float minRun) {
    constexpr float Clear = 0.05f;
    constexpr int32_t OutlineSteps = 2;
    constexpr float MinUnlike = 0.4f;
    constexpr float MinAttached = 0.3f;
    constexpr int64_t SamplesPerPixel = 8;  // at least one backdrop pixel for this many patch pixels
    const int32_t w = image.Width, h = image.Height;
    const Patches patches = Label(w, h, unsure);
    BoolMask solid(unsure.size());
    if (patches.Count == 0) return solid;
    std::vector<Surroundings> around(static_cast<size_t>(patches.Count));
    std::vector<ColourSet> backdrop(static_cast<size_t>(patches.Count));
    // Every pixel within reach goes to its nearest patch (steps of the 8-neighbourhood).
    std::vector<int32_t> owner = patches.Of;
    std::vector<int32_t> steps(unsure.size(), -1);
    std::vector<int32_t> ring;
    for (size_t i = 0; i < unsure.size(); ++i) {
        if (owner[i] < 0) continue;
        steps[i] = 0;
        ring.push_back(static_cast<int32_t>(i));
        ++around[static_cast<size_t>(owner[i])].Pixels;
    }
    for (int32_t step = 1; step <= reach && !ring.empty(); ++step) {
        std::vector<int32_t> next;
        for (const int32_t i : ring) {
            EachNeighbour(w, h, i, [&](size_t n) {
                if (steps[n] >= 0) return;
                steps[n] = step;
                owner[n] = owner[static_cast<size_t>(i)];
                next.push_back(static_cast<int32_t>(n));
                Surroundings& s = around[static_cast<size_t>(owner[n])];
                if (step <= OutlineSteps) {
                    ++s.Outline;
                    if (segmentation[n] >= SurePerson) ++s.Attached;
                }
                if (alpha[n] <= Clear) {
                    ++s.Backdrop;
                    backdrop[static_cast<size_t>(owner[n])].Add(image.R[n], image.G[n], image.B[n]);
                }
            });
        }
        ring = std::move(next);
    }
    for (size_t i = 0; i < unsure.size(); ++i) {
        const int32_t p = patches.Of[i];
        if (p >= 0 && !backdrop[static_cast<size_t>(p)].Near(image.R[i], image.G[i], image.B[i]))
            ++around[static_cast<size_t>(p)].Unlike;
    }
    std::vector<uint8_t> kept(static_cast<size_t>(patches.Count));
    for (size_t p = 0; p < around.size(); ++p) {
        const Surroundings& s = around[p];
        // Without enough backdrop around it (a gap between the person and a
        // neighbour) there is nothing to compare with.
        kept[p] = s.Backdrop * SamplesPerPixel >= s.Pixels &&
                          static_cast<float>(s.Unlike) >= MinUnlike * static_cast<float>(s.Pixels) &&
                          static_cast<float>(s.Attached) >= MinAttached * static_cast<float>(s.Outline) &&
                          static_cast<float>(s.Attached) >= OutlineSteps * minRun
                      ? 1
                      : 0;
    }
    for (size_t i = 0; i < unsure.size(); ++i)
        solid[i] = patches.Of[i] >= 0 && kept[static_cast<size_t>(patches.Of[i])] ? 1 : 0;
    return solid;
}

BoolMask Where(const Plane& trimap, float value) {
    BoolMask mask(trimap.size());
    for (size_t i = 0; i < trimap.size(); ++i)
        mask[i] = trimap[i] == value ? 1 : 0;
    return mask;
}

// Pixels outside the head and shoulders that the segmentation gives to the person
// (sure or unsure) while their colour is far more common on the backdrop, within
// reach of the backdrop (things beside the person, not the middle of the chest).
BoolMask BackdropColoured(const Rgb& image, const Plane& trimap, const HeadShoulders& region) {
    const int32_t w = image.Width, h = image.Height;
    const size_t count = CountOf(w, h);
    ColourModel person;
    ColourModel backdrop;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
            const float r = image.R[i], g = image.G[i], b = image.B[i];
            if (trimap[i] == Sure && region.Contains(static_cast<float>(x), static_cast<float>(y))) {
                person.Add(r, g, b);
            } else if (trimap[i] == 0.0f) {
                // A shadow on the backdrop is the backdrop's own colour, darker.
                backdrop.Add(r, g, b);
                backdrop.Add(r * 0.8f, g * 0.8f, b * 0.8f, 0.5f);
                backdrop.Add(r * 0.6f, g * 0.6f, b * 0.6f, 0.5f);
            }
        }
    }
    BoolMask found(count);
    constexpr double MinSamples = 200;
    if (person.Total() < MinSamples || backdrop.Total() < MinSamples) return found;
    person.Finish();
    backdrop.Finish();
    const auto reach = static_cast<int32_t>(0.5f * region.FaceHeight());
    const BoolMask nearBackdrop = Img::Dilate(Where(trimap, 0.0f), w, h, std::max(1, reach));
    EachPixel(w, h, [&](int32_t x, int32_t y, size_t i) {
        if (trimap[i] == 0.0f || !nearBackdrop[i]) return;
        if (region.Contains(static_cast<float>(x), static_cast<float>(y))) return;
        const float r = image.R[i], g = image.G[i], b = image.B[i];
        const float onBackdrop = backdrop.Share(r, g, b);
        found[i] = onBackdrop > 1e-4f && onBackdrop > 4.0f * person.Share(r, g, b) ? 1 : 0;
    });
    // Single pixels of a backdrop colour inside clothes are texture, not backdrop;
    // and a patch the person encloses is part of the clothes, as is a fleck inside
    // the hair's band: only a patch that meets the backdrop is taken.
    const BoolMask opened = Img::Dilate(Img::Erode(found, w, h, 2), w, h, 2);
    const BoolMask sure = Where(trimap, Sure);
    const BoolMask besideBackdrop = Img::Dilate(Where(trimap, 0.0f), w, h, 1);
    BoolMask taken = Reach(w, h, besideBackdrop, opened);
    // Where the segmentation is sure of the person, a patch is taken only from a
    // hard edge against the backdrop. A patch that gets into the sure person only
    // through the band is a light part of the person (a metal collar, a white
    // shirt) that the outline runs along: the whole of it stays.
    BoolMask sureTaken(count);
    for (size_t i = 0; i < count; ++i)
        sureTaken[i] = taken[i] && sure[i] ? 1 : 0;
    const BoolMask hardEdge = Reach(w, h, besideBackdrop, sureTaken);
    BoolMask carved(count);
    for (size_t i = 0; i < count; ++i)
        carved[i] = sureTaken[i] && !hardEdge[i] ? 1 : 0;
    const BoolMask ownColour = Reach(w, h, carved, taken);
    for (size_t i = 0; i < count; ++i) {
        if (ownColour[i]) taken[i] = 0;
    }
    return taken;
}

// The mean colour of the marked pixels nearest each pixel: the smallest of a few
// growing windows that holds enough marked pixels decides. Works at half size;
// the result is brought back to full size. valid is 0 where no window held any.
struct LocalColour {
    Plane R, G, B, Spread, Valid;  // Spread: summed variance of the channels
};

LocalColour NearestMean(const Rgb& image, const BoolMask& marked, const BoolMask& needed, int32_t radius) {
    const int32_t w = image.Width, h = image.Height;
    const int32_t hw = std::max(1, (w + 1) / 2), hh = std::max(1, (h + 1) / 2);
    const size_t count = CountOf(w, h);
    Plane weight(count), r(count), g(count), b(count), squares(count);
    for (size_t i = 0; i < count; ++i) {
        const float m = marked[i] ? 1.0f : 0.0f;
        weight[i] = m;
        r[i] = m * image.R[i];
        g[i] = m * image.G[i];
        b[i] = m * image.B[i];
        squares[i] = m * (image.R[i] * image.R[i] + image.G[i] * image.G[i] + image.B[i] * image.B[i]);
    }
    const Plane sw = Img::Downsample(weight, w, h, hw, hh);
    const Plane sr = Img::Downsample(r, w, h, hw, hh);
    const Plane sg = Img::Downsample(g, w, h, hw, hh);
    const Plane sb = Img::Downsample(b, w, h, hw, hh);
    const Plane ss = Img::Downsample(squares, w, h, hw, hh);
    const size_t half = CountOf(hw, hh);
    // Only pixels near a needed one are looked up; the larger windows run only
    // while some of them is still without a colour.
    Plane wanted(count);
    for (size_t i = 0; i < count; ++i)
        wanted[i] = needed[i] ? 1.0f : 0.0f;
    const Plane want = Img::Downsample(wanted, w, h, hw, hh);
    LocalColour out{Plane(half), Plane(half), Plane(half), Plane(half), Plane(half)};
    std::vector<uint8_t> done(half);
    constexpr int32_t Levels = 5;
    constexpr float Enough = 0.05f;
    int32_t level = std::max(2, radius / 2);
    auto pending = [&] {
        for (size_t i = 0; i < half; ++i) {
            if (want[i] > 0.0f && !done[i]) return true;
        }
        return false;
    };
    for (int32_t step = 0; step < Levels && pending(); ++step, level *= 2) {
        const Plane mw = Img::Box(sw, hw, hh, level);
        const Plane mr = Img::Box(sr, hw, hh, level);
        const Plane mg = Img::Box(sg, hw, hh, level);
        const Plane mb = Img::Box(sb, hw, hh, level);
        const Plane ms = Img::Box(ss, hw, hh, level);
        const bool last = step == Levels - 1;
        for (size_t i = 0; i < half; ++i) {
            if (done[i] || mw[i] <= 0.0f || (mw[i] < Enough && !last)) continue;
            out.R[i] = mr[i] / mw[i];
            out.G[i] = mg[i] / mw[i];
            out.B[i] = mb[i] / mw[i];
            out.Spread[i] =
                std::max(0.0f, ms[i] / mw[i] - out.R[i] * out.R[i] - out.G[i] * out.G[i] - out.B[i] * out.B[i]);
            out.Valid[i] = 1;
            done[i] = 1;
        }
    }
    return {Img::ResizeMap(out.R, hw, hh, w, h), Img::ResizeMap(out.G, hw, hh, w, h),
            Img::ResizeMap(out.B, hw, hh, w, h), Img::ResizeMap(out.Spread, hw, hh, w, h),
            Img::ResizeMap(out.Valid, hw, hh, w, h)};
}

// The solver's trimap: of the band, only the pixels near a mixed prior value stay
// unknown; where the prior is already plainly person or backdrop it is held at 1
// or 0, which keeps the system small (most of a wide band is settled).
Plane SolverTrimap(int32_t w, int32_t h, const Plane& prior, const Plane& trimap) {
    constexpr float Settled = 0.1f;
    constexpr int32_t Margin = 3;
    BoolMask mixed(trimap.size());
    for (size_t i = 0; i < trimap.size(); ++i)
        mixed[i] = trimap[i] == Unsure && prior[i] > Settled && prior[i] < 1.0f - Settled ? 1 : 0;
    const BoolMask open = Img::Dilate(mixed, w, h, Margin);
    Plane out(trimap.size());
    for (size_t i = 0; i < trimap.size(); ++i) {
        if (trimap[i] != Unsure) {
            out[i] = trimap[i];
        } else {
            out[i] = open[i] ? Unsure : prior[i] >= 0.5f ? Sure : 0.0f;
        }
    }
    return out;
}

// Above this side the band is solved on a smaller copy: the system's size and the
// solver's steps both grow with the side.
constexpr int32_t SolveSide = 800;

// Closed-form matting of the trimap's unknown pixels, started from the prior.
Plane ClosedFormAt(const Rgb& image, const Plane& prior, const Plane& trimap) {
    // eps keeps flat windows solvable without washing out fine strands. The prior
    // holds where it is nearly sure (its weight, small beside the Laplacian's
    // diagonal of up to about 8, falls to nothing at 0.5): a busy backdrop's
    // colour lines then cannot pull a settled pixel into the person.
    constexpr float Eps = 1e-5f;
    constexpr float PriorWeight = 0.1f;
    constexpr ConjugateGradient::Limits Limits{200, 1e-3};
    BandLaplacian system(image, trimap, Eps);
    Plane weight(prior.size());
    for (size_t i = 0; i < weight.size(); ++i) {
        const float sureness = 2.0f * prior[i] - 1.0f;
        weight[i] = PriorWeight * sureness * sureness;
    }
    system.AddPrior(weight, prior);
    const std::vector<int32_t>& pixels = system.Pixels();
    std::vector<float> start(pixels.size());
    for (size_t n = 0; n < pixels.size(); ++n)
        start[n] = prior[static_cast<size_t>(pixels[n])];
    const CgResult solved = ConjugateGradient::Solve(system, std::move(start), Limits);
    Plane alpha = trimap;
    for (size_t n = 0; n < pixels.size(); ++n)
        alpha[static_cast<size_t>(pixels[n])] = std::clamp(solved.X[n], 0.0f, 1.0f);
    return alpha;
}

}  // namespace

HeadShoulders::HeadShoulders(const imaging::Landmarks& mesh) {
    const std::array<float, 4> bounds = mesh.Bounds(468);
    cx_ = 0.5f * (bounds[0] + bounds[2]);
    top_ = bounds[1];
    chin_ = bounds[3];
    faceW_ = std::max(1.0f, bounds[2] - bounds[0]);
    faceH_ = std::max(1.0f, bounds[3] - bounds[1]);
}

bool HeadShoulders::Contains(float x, float y) const {
    // The head with a full head of hair: the mesh ends at the forehead.
    const float hx = (x - cx_) / (0.8f * faceW_);
    const float hy = (y - (top_ + 0.4f * faceH_)) / (0.95f * faceH_);
    return hx * hx + hy * hy <= 1.0f || InNeckOrShoulders(x, y, 0.45f);
}

bool HeadShoulders::ContainsClosely(float x, float y) const {
    // The skull with hair lying close to it, ending at the chin. Above the
    // temples the outline is squarer than an ellipse, as a crown or a cap is.
    const float centre = top_ + 0.35f * faceH_;
    if (y < centre) {
        const float hx = (x - cx_) / (0.57f * faceW_);
        const float hy = (y - centre) / (0.85f * faceH_);
        const float qx = hx * hx, qy = hy * hy;
        if (qx * qx + qy * qy <= 1.0f) return true;
    } else {
        const float hx = (x - cx_) / (0.62f * faceW_);
        const float hy = (y - centre) / (0.65f * faceH_);
        if (hx * hx + hy * hy <= 1.0f) return true;
    }
    return InNeckOrShoulders(x, y, 0.32f);
}

bool HeadShoulders::InNeckOrShoulders(float x, float y, float neckHalfWidth) const {
    const float dx = std::abs(x - cx_);
    const bool neck = dx <= neckHalfWidth * faceW_ && y >= top_ + 0.8f * faceH_;
    // The shoulders slope out from the neck down to the upper arms.
    const float below = (y - chin_ - 0.3f * faceH_) / faceH_;
    const bool shoulders = below >= 0 && dx <= faceW_ * std::min(2.0f, 0.6f + 1.5f * below);
    return neck || shoulders;
}

bool HeadShoulders::InFace(float x, float y) const {
    const float fx = (x - cx_) / (0.38f * faceW_);
    const float fy = (y - (top_ + 0.5f * faceH_)) / (0.42f * faceH_);
    return fx * fx + fy * fy <= 1.0f;
}

Plane PhotoMatte::Trimap(const Rgb& image, const Plane& trimap, const HeadShoulders& region, int32_t band) {
    const int32_t w = image.Width, h = image.Height;
    Plane out = trimap;
    EachPixel(w, h, [&](int32_t x, int32_t y, size_t i) {
        if (region.InFace(static_cast<float>(x), static_cast<float>(y))) out[i] = Sure;
    });

    const BoolMask backdrop = BackdropColoured(image, out, region);
    const BoolMask edge = Img::Dilate(backdrop, w, h, std::max(2, band / 4));
    for (size_t i = 0; i < out.size(); ++i) {
        if (backdrop[i]) {
            out[i] = 0.0f;
        } else if (edge[i] && out[i] == Sure) {
            out[i] = Unsure;
        }
    }
    return out;
}

Plane PhotoMatte::SolveBand(const Rgb& image, const Plane& prior, const Plane& trimap, int32_t band) {
    const int32_t w = image.Width, h = image.Height;
    const BoolMask unsure = Where(trimap, Unsure);
    const LocalColour person = NearestMean(image, Where(trimap, Sure), unsure, band);
    const LocalColour backdrop = NearestMean(image, Where(trimap, 0.0f), unsure, band);
    Plane alpha(trimap.size());
    // Colour distances squared: below about 0.1 apart the two sides are too alike
    // to unmix, and a textured side (leaves, a patterned curtain) needs a wider
    // gap; a pixel the two colours cannot explain keeps the prior.
    constexpr float Apart = 0.01f;
    constexpr float Misfit = 0.004f;
    constexpr float Departure = 0.002f;
    EachPixel(w, h, [&](int32_t, int32_t, size_t i) {
        if (trimap[i] != Unsure) {
            alpha[i] = trimap[i];
            return;
        }
        const float fr = person.R[i], fg = person.G[i], fb = person.B[i];
        const float br = backdrop.R[i], bg = backdrop.G[i], bb = backdrop.B[i];
        const float dr = fr - br, dg = fg - bg, db = fb - bb;
        const float d2 = dr * dr + dg * dg + db * db;
        const float ir = image.R[i] - br, ig = image.G[i] - bg, ib = image.B[i] - bb;
        const float a = std::clamp((ir * dr + ig * dg + ib * db) / (d2 + 1e-5f), 0.0f, 1.0f);
        const float er = ir - a * dr, eg = ig - a * dg, eb = ib - a * db;
        const float misfit = er * er + eg * eg + eb * eb;
        const float spread = person.Spread[i] + backdrop.Spread[i];
        // Far from what the segmentation said, the photo is believed only where
        // both sides are plain: dark patches of a blurred, busy background look
        // like hair to the unmixing.
        const float departure = a - prior[i];
        const float trust = std::min(person.Valid[i], backdrop.Valid[i]) * d2 / (d2 + Apart + spread) *
                            std::exp(-misfit / Misfit - departure * departure * spread / Departure);
        alpha[i] = std::clamp(trust * a + (1.0f - trust) * prior[i], 0.0f, 1.0f);
    });
    // Unmixing pixel by pixel leaves grain; a narrow colour-guided filter keeps
    // the strands and drops the grain.
    constexpr int32_t GrainRadius = 2;
    constexpr float GrainEps = 1e-3f;
    return Img::GuidedBand(image, alpha, trimap, GrainRadius, GrainEps, nullptr, 0.0f);
}

Plane PhotoMatte::SolveClosedForm(const Rgb& image, const Plane& prior, const Plane& trimap) {
    const int32_t w = image.Width, h = image.Height;
    const Plane fixed = SolverTrimap(w, h, prior, trimap);
    const double s = std::min(1.0, static_cast<double>(SolveSide) / std::max(w, h));
    if (s >= 1) return ClosedFormAt(image, prior, fixed);
    // A large image is solved smaller; only the solver's change to the prior is
    // brought back up, so the prior's fine strands stay where the photo has them.
    const int32_t sw = std::max(1, static_cast<int32_t>(std::lround(w * s)));
    const int32_t sh = std::max(1, static_cast<int32_t>(std::lround(h * s)));
    const Plane smallPrior = Img::Downsample(prior, w, h, sw, sh);
    Plane band(trimap.size());
    for (size_t i = 0; i < band.size(); ++i)
        band[i] = fixed[i] == Unsure ? 1.0f : 0.0f;
    const Plane smallBand = Img::Downsample(band, w, h, sw, sh);
    Plane smallTrimap(smallBand.size());
    for (size_t i = 0; i < smallBand.size(); ++i)
        smallTrimap[i] = smallBand[i] > 0.0f ? Unsure : smallPrior[i] >= 0.5f ? Sure : 0.0f;
    Plane change = ClosedFormAt(Img::ResizeRgb(image, sw, sh), smallPrior, smallTrimap);
    for (size_t i = 0; i < change.size(); ++i)
        change[i] -= smallPrior[i];
    const Plane up = Img::ResizeMap(change, sw, sh, w, h);
    Plane alpha = fixed;
    EachPixel(w, h, [&](int32_t, int32_t, size_t i) {
        if (fixed[i] == Unsure) alpha[i] = std::clamp(prior[i] + up[i], 0.0f, 1.0f);
    });
    return alpha;
}

void PhotoMatte::SettleWidePatches(Plane& alpha, const Rgb& image, const Plane& segmentation,
                                   const HeadShoulders& region) {
    constexpr float Mixed = 0.05f;
    constexpr float RunPerFace = 0.3f;  // the stretch along the person that makes a patch part of it
    const int32_t w = image.Width, h = image.Height;
    const int32_t thin = ThinWidth(region);
    BoolMask mixed(alpha.size());
    for (size_t i = 0; i < alpha.size(); ++i)
        mixed[i] = alpha[i] > Mixed && alpha[i] < 1.0f - Mixed ? 1 : 0;
    const Plane fade = SmudgeFade(mixed, w, h, thin);
    BoolMask unsure(alpha.size());
    EachPixel(w, h, [&](int32_t x, int32_t y, size_t i) {
        unsure[i] = mixed[i] && fade[i] > 0.0f && segmentation[i] < SurePerson &&
                            !region.ContainsClosely(static_cast<float>(x), static_cast<float>(y))
                        ? 1
                        : 0;
    });
    const BoolMask solid = SolidPatches(image, alpha, segmentation, unsure, 2 * thin, RunPerFace * region.FaceHeight());
    EachPixel(w, h, [&](int32_t, int32_t, size_t i) {
        const float weight = std::clamp(fade[i], 0.0f, 1.0f);
        if (weight <= 0.0f || !mixed[i]) return;
        float settled;
        if (segmentation[i] >= SurePerson || solid[i]) {
            settled = 1.0f;
        } else if (unsure[i]) {
            settled = 0.0f;
        } else {
            return;
        }
        alpha[i] += weight * (settled - alpha[i]);
    });
}

void PhotoMatte::KeepPerson(Plane& alpha, int32_t w, int32_t h, const HeadShoulders& region) {
    constexpr float Trace = 0.05f;
    constexpr float Seed = 0.5f;
    BoolMask face(alpha.size()), trace(alpha.size()), solid(alpha.size());
    EachPixel(w, h, [&](int32_t x, int32_t y, size_t i) {
        trace[i] = alpha[i] > Trace ? 1 : 0;
        solid[i] = alpha[i] > Seed ? 1 : 0;
        face[i] = solid[i] && region.InFace(static_cast<float>(x), static_cast<float>(y)) ? 1 : 0;
    });
    const bool any = std::any_of(face.begin(), face.end(), [](uint8_t v) { return v != 0; });
    // Without any face pixel the mesh lies elsewhere: nothing to go by.
    if (!any) return;
    // A wide patch of faint alpha is a smudge (a shadow, a see-through object, a
    // haze over the backdrop), not an edge or a strand: those are thin.
    BoolMask faint(alpha.size());
    for (size_t i = 0; i < alpha.size(); ++i)
        faint[i] = trace[i] && !solid[i] ? 1 : 0;
    const Plane fade = SmudgeFade(faint, w, h, ThinWidth(region));
    for (size_t i = 0; i < alpha.size(); ++i) {
        if (solid[i]) continue;
        alpha[i] *= 1.0f - std::clamp(fade[i], 0.0f, 1.0f);
        trace[i] = alpha[i] > Trace ? 1 : 0;
    }
    // Something solid that meets the person only through faint alpha (a helmet held
    // beside the shoulder, a neighbour's arm) is not the person: it and the faint
    // pixels just around it are no way through. Small solid bits (a clump of hair
    // beyond a thin gap) stay passable.
    const BoolMask core = Reach(w, h, face, solid);
    const auto reach = std::max(2, static_cast<int32_t>(0.15f * region.FaceHeight()));
    BoolMask foreign(alpha.size());
    for (size_t i = 0; i < alpha.size(); ++i)
        foreign[i] = solid[i] && !core[i] ? 1 : 0;
    BoolMask passable = trace;
    // Fewer pixels than one square of reach cannot hold a large object.
    const auto foreignCount = static_cast<int64_t>(std::count(foreign.begin(), foreign.end(), uint8_t{1}));
    if (foreignCount >= static_cast<int64_t>(reach) * reach) {
        const BoolMask large = Img::Dilate(Img::Erode(foreign, w, h, reach / 2), w, h, reach / 2 + reach);
        for (size_t i = 0; i < alpha.size(); ++i)
            passable[i] = trace[i] && (core[i] || !large[i]) ? 1 : 0;
    }
    const BoolMask person = Reach(w, h, face, passable);
    for (size_t i = 0; i < alpha.size(); ++i) {
        if (!person[i]) alpha[i] = 0.0f;
    }
}

}  // namespace velmaro::matte
