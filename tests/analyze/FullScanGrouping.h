/*
 * Sorts the usable frames by time, merges clusters of indexes into that order, then numbers and
 * scores what is left. One matrix of pair distances, filled before the first merge, serves every
 * later step: the same average over it picks the merges, measures the spread inside a group and
 * finds the gap to the nearest other group. Scoring has to wait until merging ends, because it
 * reads the final clusters.
 */
#pragma once

// The grouping as a plain full scan: every merge step recomputes the average link
// of every pair of clusters straight from the pair distances and takes the first
// smallest. Slow (cubic in the frames) but plainly right; the grouper must give
// exactly its groups, and the grouping benchmark measures against it.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/Rounding.h"
#include "core/analyze/FaceGrouper.h"

namespace velmaro::testing {

inline analyze::GroupingResult GroupByFullScan(const std::vector<analyze::GroupFrame>& frames,
                                               const analyze::GroupingOptions& o = {}) {
    using analyze::GroupFrame;
    analyze::GroupingResult result;
    std::vector<const GroupFrame*> ordered;
    for (const GroupFrame& frame : frames) {
        bool usable = frame.Embedding && !frame.Embedding->Vector().empty();
        // A frame without an embedding walks an empty vector, so the null pointer is not read. One
        // NaN or infinite component is enough to leave the frame unassigned.
        for (float v : usable ? frame.Embedding->Vector() : std::vector<float>{})
            usable = usable && std::isfinite(v);
        if (usable) {
            ordered.push_back(&frame);
        } else {
            result.Unassigned.push_back(frame.Name);
        }
    }
    // Undated frames go last and equal times fall back to the name. The order sets the cluster
    // indexes, and so which of two equal links merges first.
    std::stable_sort(ordered.begin(), ordered.end(), [](const GroupFrame* x, const GroupFrame* y) {
        const int64_t tx = x->Taken ? x->Taken->UtcTicks() : std::numeric_limits<int64_t>::max();
        const int64_t ty = y->Taken ? y->Taken->UtcTicks() : std::numeric_limits<int64_t>::max();
        return tx != ty ? tx < ty : x->Name < y->Name;
    });
    const size_t n = ordered.size();
    std::vector<double> d(n * n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j)
            d[i * n + j] = d[j * n + i] = analyze::FaceGrouper::Distance(*ordered[i], *ordered[j], o);
    }
    auto link = [&](const std::vector<size_t>& x, const std::vector<size_t>& y) {
        double sum = 0;
        for (size_t a : x) {
            for (size_t b : y)
                sum += d[a * n + b];
        }
        return sum / (static_cast<double>(x.size()) * static_cast<double>(y.size()));
    };

    std::vector<std::vector<size_t>> clusters(n);
    for (size_t i = 0; i < n; ++i)
        clusters[i] = {i};
    while (clusters.size() > 1) {
        double best = std::numeric_limits<double>::quiet_NaN();
        size_t bestI = 0, bestJ = 0;
        for (size_t i = 0; i < clusters.size(); ++i) {
            for (size_t j = i + 1; j < clusters.size(); ++j) {
                const double l = link(clusters[i], clusters[j]);
                // The strict comparison keeps the first pair on a tie. NaN links are passed over;
                // if no other link exists, best stays NaN and merging stops.
                if (!std::isnan(l) && (std::isnan(best) || l < best)) {
                    best = l;
                    bestI = i;
                    bestJ = j;
                }
            }
        }
        if (std::isnan(best) || best > o.Threshold) break;
        // bestI is below bestJ, so the erase does not move it. Members are appended unsorted: {0,
        // 2} joined by {1} becomes 0, 2, 1.
        clusters[bestI].insert(clusters[bestI].end(), clusters[bestJ].begin(), clusters[bestJ].end());
        clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(bestJ));
    }
    std::stable_sort(clusters.begin(), clusters.end(), [](const auto& x, const auto& y) {
        return *std::min_element(x.begin(), x.end()) < *std::min_element(y.begin(), y.end());
    });

    for (size_t k = 0; k < clusters.size(); ++k) {
        const std::vector<size_t>& c = clusters[k];
        const double size = static_cast<double>(c.size());
        // link(c, c) also averages in the zero diagonal, which size / (size - 1) takes out: pair
        // distances 0.2, 0.3 and 0.4 give 1.8 / 9 = 0.2, corrected to 0.3.
        const double intra = c.size() < 2 ? 0 : size * link(c, c) / std::max(size - 1, 1.0);
        // Stays 2 when there is no other cluster, which gives full separation for thresholds up to
        // 1.7.
        double nearest = 2;
        bool found = false;
        for (size_t other = 0; other < clusters.size(); ++other) {
            if (other == k) continue;
            const double l = link(c, clusters[other]);
            if (!found || l < nearest) nearest = l;
            found = true;
        }
        const double separation = Clamp01((nearest - o.Threshold) / 0.3);
        const double compactness = Clamp01((o.Threshold - intra) / o.Threshold);
        analyze::FrameGroup group;
        group.Id = static_cast<int32_t>(k + 1);
        for (size_t member : c)
            group.Frames.push_back(ordered[member]->Name);
        group.Confidence =
            Rounding::ToDecimals(c.size() < 2 ? separation * 0.8 : 0.5 * separation + 0.5 * compactness, 2);
        group.Label = "Kişi " + std::to_string(k + 1);
        result.Groups.push_back(std::move(group));
    }
    return result;
}

}  // namespace velmaro::testing
