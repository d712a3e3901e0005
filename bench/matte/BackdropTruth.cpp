#include "bench/matte/BackdropTruth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace velmaro::bench {
namespace {

using imaging::BoolMask;
using imaging::Img;
using imaging::Plane;
using imaging::Rgb;

constexpr int32_t Terms = 6;  // 1, x, y, x², xy, y²
// How far (RGB distance) a pixel may stray from the backdrop's colour, once its
// brightness is matched, and still count as backdrop in shade.
constexpr float ShadeTolerance = 0.07f;
// Person and backdrop colours closer than this cannot be unmixed.
constexpr float MinContrast = 0.1f;
using Coefficients = std::array<double, Terms>;

std::array<double, Terms> Basis(int32_t x, int32_t y, int32_t w, int32_t h) {
    const double u = 2.0 * x / std::max(1, w - 1) - 1.0;
    const double v = 2.0 * y / std::max(1, h - 1) - 1.0;
    return {1.0, u, v, u * u, u * v, v * v};
}

// Least squares by the normal equations, solved with partial pivoting.
Coefficients Solve(std::array<std::array<double, Terms + 1>, Terms> m) {
    for (int32_t c = 0; c < Terms; ++c) {
        int32_t pivot = c;
        for (int32_t r = c + 1; r < Terms; ++r) {
            if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
        }
        std::swap(m[c], m[pivot]);
        if (std::abs(m[c][c]) < 1e-12) continue;
        for (int32_t r = 0; r < Terms; ++r) {
            if (r == c) continue;
            const double f = m[r][c] / m[c][c];
            for (int32_t k = c; k <= Terms; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    Coefficients out{};
    for (int32_t c = 0; c < Terms; ++c)
        out[c] = std::abs(m[c][c]) < 1e-12 ? 0.0 : m[c][Terms] / m[c][c];
    return out;
}

// The backdrop colour surface fitted over the marked samples.
Rgb FitBackdrop(const Rgb& image, const BoolMask& samples) {
    const int32_t w = image.Width, h = image.Height;
    std::array<std::array<std::array<double, Terms + 1>, Terms>, 3> normal{};
    const std::array<const Plane*, 3> channels{&image.R, &image.G, &image.B};
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
            if (!samples[i]) continue;
            const auto b = Basis(x, y, w, h);
            for (int32_t c = 0; c < 3; ++c) {
                for (int32_t r = 0; r < Terms; ++r) {
                    for (int32_t k = 0; k < Terms; ++k)
                        normal[c][r][k] += b[r] * b[k];
                    normal[c][r][Terms] += b[r] * (*channels[c])[i];
                }
            }
        }
    }
    std::array<Coefficients, 3> fit{};
    for (int32_t c = 0; c < 3; ++c)
        fit[c] = Solve(normal[c]);
    Rgb out(w, h);
    const std::array<Plane*, 3> into{&out.R, &out.G, &out.B};
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
            const auto b = Basis(x, y, w, h);
            for (int32_t c = 0; c < 3; ++c) {
                double v = 0;
                for (int32_t k = 0; k < Terms; ++k)
                    v += fit[c][k] * b[k];
                (*into[c])[i] = static_cast<float>(v);
            }
        }
    }
    return out;
}

Plane Distance(const Rgb& a, const Rgb& b) {
    Plane d(a.R.size());
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = std::hypot(a.R[i] - b.R[i], a.G[i] - b.G[i], a.B[i] - b.B[i]);
    return d;
}

double Rms(const Plane& d, const BoolMask& samples, size_t& count) {
    double sum = 0;
    count = 0;
    for (size_t i = 0; i < d.size(); ++i) {
        if (!samples[i]) continue;
        sum += static_cast<double>(d[i]) * d[i];
        ++count;
    }
    return count ? std::sqrt(sum / static_cast<double>(count)) : 1.0;
}

// Marks every pixel reachable from seeds through pixels that pass (4-neighbours).
BoolMask Flood(const BoolMask& seeds, const BoolMask& pass, int32_t w, int32_t h) {
    BoolMask reached(seeds.size(), 0);
    std::vector<size_t> stack;
    for (size_t i = 0; i < seeds.size(); ++i) {
        if (seeds[i] && pass[i]) {
            reached[i] = 1;
            stack.push_back(i);
        }
    }
    while (!stack.empty()) {
        const size_t i = stack.back();
        stack.pop_back();
        const int32_t x = static_cast<int32_t>(i % static_cast<size_t>(w));
        const int32_t y = static_cast<int32_t>(i / static_cast<size_t>(w));
        const std::array<std::array<int32_t, 2>, 4> next{{{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}};
        for (const auto& [nx, ny] : next) {
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const size_t n = static_cast<size_t>(ny) * static_cast<size_t>(w) + static_cast<size_t>(nx);
            if (reached[n] || !pass[n]) continue;
            reached[n] = 1;
            stack.push_back(n);
        }
    }
    return reached;
}

// The largest 4-connected region of the mask.
BoolMask Largest(const BoolMask& mask, int32_t w, int32_t h) {
    BoolMask best(mask.size(), 0), seen(mask.size(), 0);
    size_t bestSize = 0;
    for (size_t i = 0; i < mask.size(); ++i) {
        if (!mask[i] || seen[i]) continue;
        BoolMask seed(mask.size(), 0);
        seed[i] = 1;
        BoolMask region = Flood(seed, mask, w, h);
        const auto size = static_cast<size_t>(std::count(region.begin(), region.end(), uint8_t{1}));
        for (size_t k = 0; k < region.size(); ++k)
            seen[k] = seen[k] || region[k] ? 1 : 0;
        if (size > bestSize) {
            bestSize = size;
            best = std::move(region);
        }
    }
    return best;
}

// The mean colour of the marked pixels within radius, widening the radius where
// none are near; the person colour a mixed pixel is unmixed towards.
Rgb NearbyMean(const Rgb& image, const BoolMask& marked, int32_t n) {
    const int32_t w = image.Width, h = image.Height;
    Plane weight(marked.size());
    for (size_t i = 0; i < marked.size(); ++i)
        weight[i] = marked[i] ? 1.0f : 0.0f;
    std::array<Plane, 3> weighted;
    const std::array<const Plane*, 3> channels{&image.R, &image.G, &image.B};
    for (int32_t c = 0; c < 3; ++c) {
        weighted[c] = Plane(marked.size());
        for (size_t i = 0; i < marked.size(); ++i)
            weighted[c][i] = weight[i] * (*channels[c])[i];
    }
    Rgb out(w, h);
    const std::array<Plane*, 3> into{&out.R, &out.G, &out.B};
    BoolMask done(marked.size(), 0);
    for (const double share : {0.01, 0.04, 0.15, 1.0}) {
        const int32_t r = std::max(3, static_cast<int32_t>(n * share));
        const Plane sum = Img::Box(weight, w, h, r);
        std::array<Plane, 3> colour;
        for (int32_t c = 0; c < 3; ++c)
            colour[c] = Img::Box(weighted[c], w, h, r);
        for (size_t i = 0; i < marked.size(); ++i) {
            if (done[i] || sum[i] < 1e-4f) continue;
            for (int32_t c = 0; c < 3; ++c)
                (*into[c])[i] = colour[c][i] / sum[i];
            done[i] = 1;
        }
    }
    return out;
}

}  // namespace

std::optional<BackdropTruth> BackdropTruth::Make(const Rgb& image, double maxSurfaceRms, double maxLocalRms,
                                                 std::string& reason) {
    const int32_t w = image.Width, h = image.Height;
    const int32_t n = std::max(w, h);
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);

    // First samples: the strip above the head and the upper corners beside it.
    BoolMask samples(count, 0);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const bool top = y < h * 6 / 100;
            const bool side = y < h / 2 && (x < w * 6 / 100 || x >= w - w * 6 / 100);
            samples[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = top || side ? 1 : 0;
        }
    }
    // Refit a few times, each time leaving out everything near a pixel that the
    // fit does not explain (the person, generously).
    Rgb backdrop(0, 0);
    Plane distance;
    double rms = 1;
    size_t used = 0;
    for (int32_t round = 0; round < 4; ++round) {
        backdrop = FitBackdrop(image, samples);
        distance = Distance(image, backdrop);
        rms = Rms(distance, samples, used);
        const float threshold = std::max(0.06f, static_cast<float>(4 * rms));
        BoolMask unexplained(count);
        for (size_t i = 0; i < count; ++i)
            unexplained[i] = distance[i] > threshold ? 1 : 0;
        // Single stray pixels (compression noise) do not widen the person region.
        const BoolMask person = Img::Dilate(Img::Erode(unexplained, w, h, 1), w, h, 1 + n * 4 / 100);
        for (size_t i = 0; i < count; ++i)
            samples[i] = person[i] ? 0 : 1;
    }
    backdrop = FitBackdrop(image, samples);
    distance = Distance(image, backdrop);
    rms = Rms(distance, samples, used);
    const double share = static_cast<double>(used) / static_cast<double>(count);
    char text[200];
    std::snprintf(text, sizeof text, "backdrop surface residual %.3f over %.0f %% of the frame", rms, 100 * share);
    reason = text;
    if (rms > maxSurfaceRms || share < 0.1) return std::nullopt;

    // Backdrop as far as it reaches from the samples: the surface's colour, lit
    // more or less (the person's own shadow on the backdrop stays backdrop).
    BoolMask backdropLike(count);
    for (size_t i = 0; i < count; ++i) {
        const float qq = backdrop.R[i] * backdrop.R[i] + backdrop.G[i] * backdrop.G[i] + backdrop.B[i] * backdrop.B[i];
        const float lit = (image.R[i] * backdrop.R[i] + image.G[i] * backdrop.G[i] + image.B[i] * backdrop.B[i]) /
                          std::max(qq, 1e-6f);
        const float off = std::hypot(image.R[i] - lit * backdrop.R[i], image.G[i] - lit * backdrop.G[i],
                                     image.B[i] - lit * backdrop.B[i]);
        backdropLike[i] = lit >= 0.4f && lit <= 1.15f && off <= ShadeTolerance ? 1 : 0;
    }
    const BoolMask outside = Flood(samples, backdropLike, w, h);
    // The person: everything the backdrop does not reach, with enclosed pixels of
    // backdrop-like colour (a grey shirt) inside it.
    BoolMask inside(count);
    for (size_t i = 0; i < count; ++i)
        inside[i] = outside[i] ? 0 : 1;
    // The backdrop behind the edge is taken from backdrop a little away from the
    // person (a fringe of faint hair may pass as backdrop just beside it), as a
    // local mean, so shading and shadows follow.
    const BoolMask nearPerson = Img::Dilate(inside, w, h, std::max(3, n * 15 / 1000));
    BoolMask clear(count);
    for (size_t i = 0; i < count; ++i)
        clear[i] = outside[i] && !nearPerson[i] ? 1 : 0;
    const Rgb local = NearbyMean(image, clear, n);
    size_t clearCount = 0;
    const double localRms = Rms(Distance(image, local), clear, clearCount);
    std::snprintf(text, sizeof text, "%s, local backdrop residual %.3f", reason.c_str(), localRms);
    reason = text;
    if (localRms > maxLocalRms) return std::nullopt;

    // Sure person a few pixels in from the outline: its colours are the ones the
    // mixed pixels near it are unmixed towards.
    // Only the largest such region is the person; other islands the backdrop
    // does not reach stay backdrop of unknown colour.
    const BoolMask sure = Largest(Img::Erode(inside, w, h, std::max(2, n * 6 / 1000)), w, h);
    const Rgb person = NearbyMean(image, sure, n);

    BackdropTruth truth;
    truth.Alpha = Plane(count, 0.0f);
    truth.Foreground = Rgb(w, h);
    truth.BackdropRms = localRms;
    truth.Trusted = Img::Dilate(clear, w, h, std::max(6, n * 3 / 100));
    truth.BackdropShare = share;
    for (size_t i = 0; i < count; ++i) {
        float a = 0;
        if (sure[i]) {
            a = 1;
        } else if (!clear[i]) {
            const float fr = person.R[i] - local.R[i], fg = person.G[i] - local.G[i], fb = person.B[i] - local.B[i];
            const float span = fr * fr + fg * fg + fb * fb;
            if (span < MinContrast * MinContrast) {
                a = inside[i] ? 1.0f : 0.0f;  // person and backdrop alike: the outline decides
            } else {
                const float ir = image.R[i] - local.R[i], ig = image.G[i] - local.G[i], ib = image.B[i] - local.B[i];
                a = std::clamp((ir * fr + ig * fg + ib * fb) / span, 0.0f, 1.0f);
            }
        }
        if (a < 0.03f) a = 0;
        if (a > 0.97f) a = 1;
        truth.Alpha[i] = a;
        const bool opaque = a >= 1;
        truth.Foreground.R[i] = opaque ? image.R[i] : person.R[i];
        truth.Foreground.G[i] = opaque ? image.G[i] : person.G[i];
        truth.Foreground.B[i] = opaque ? image.B[i] : person.B[i];
    }
    // Stray bits not joined to the person (noise in the backdrop) are backdrop.
    BoolMask any(count);
    for (size_t i = 0; i < count; ++i)
        any[i] = truth.Alpha[i] > 0 ? 1 : 0;
    const BoolMask joined = Flood(sure, any, w, h);
    for (size_t i = 0; i < count; ++i) {
        if (!joined[i]) truth.Alpha[i] = 0;
    }
    return truth;
}

}  // namespace velmaro::bench
