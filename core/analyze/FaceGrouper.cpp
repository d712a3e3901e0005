#include "core/analyze/FaceGrouper.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/Rounding.h"

namespace velmaro::analyze {

namespace {

std::string Number(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string List(const std::vector<std::string>& items) {
    std::string text = "[";
    for (size_t i = 0; i < items.size(); ++i)
        text += (i ? ", " : "") + items[i];
    return text + "]";
}

// An embedding the grouping can use: present, non-empty and finite. Anything else
// would give NaN links that never merge and a NaN confidence shown as confident.
bool Usable(const GroupFrame& frame) {
    if (!frame.Embedding || frame.Embedding->Vector().empty()) return false;
    for (float v : frame.Embedding->Vector()) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// The pair distances of the ordered frames, n x n, computed once.
class DistanceMatrix {
public:
    DistanceMatrix(const std::vector<const GroupFrame*>& frames, const GroupingOptions& options)
        : n_(frames.size()), d_(n_ * n_, 0.0) {
        for (size_t i = 0; i < n_; ++i) {
            for (size_t j = i + 1; j < n_; ++j) {
                d_[i * n_ + j] = d_[j * n_ + i] = FaceGrouper::Distance(*frames[i], *frames[j], options);
            }
        }
    }

    // Average linkage: the mean distance over all member pairs of x and y.
    double Link(const std::vector<size_t>& x, const std::vector<size_t>& y) const {
        double sum = 0;
        for (size_t a : x) {
            const double* row = &d_[a * n_];
            for (size_t b : y)
                sum += row[b];
        }
        return sum / (static_cast<double>(x.size()) * static_cast<double>(y.size()));
    }

private:
    size_t n_;
    std::vector<double> d_;
};

// Merges the closest pair of clusters while its link is at most the threshold.
// Among equal links the first pair in scan order (i, then j ascending) wins.
void MergeClusters(std::vector<std::vector<size_t>>& clusters, const DistanceMatrix& matrix, double threshold) {
    while (clusters.size() > 1) {
        double best = std::numeric_limits<double>::quiet_NaN();
        size_t bestI = 0, bestJ = 0;
        for (size_t i = 0; i < clusters.size(); ++i) {
            for (size_t j = i + 1; j < clusters.size(); ++j) {
                const double link = matrix.Link(clusters[i], clusters[j]);
                if (std::isnan(link)) continue;
                if (std::isnan(best) || link < best) {
                    best = link;
                    bestI = i;
                    bestJ = j;
                }
            }
        }
        if (std::isnan(best) || best > threshold) return;
        clusters[bestI].insert(clusters[bestI].end(), clusters[bestJ].begin(), clusters[bestJ].end());
        clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(bestJ));
    }
}

double Confidence(size_t k, const std::vector<std::vector<size_t>>& clusters, const DistanceMatrix& matrix,
                  double threshold) {
    const std::vector<size_t>& c = clusters[k];
    const double size = static_cast<double>(c.size());
    const double intra = c.size() < 2 ? 0 : size * matrix.Link(c, c) / std::max(size - 1, 1.0);
    double nearest = 2;
    bool found = false;
    for (size_t other = 0; other < clusters.size(); ++other) {
        if (other == k) continue;
        const double link = matrix.Link(c, clusters[other]);
        if (!found || link < nearest) nearest = link;
        found = true;
    }
    const double separation = Clamp01((nearest - threshold) / 0.3);
    const double compactness = Clamp01((threshold - intra) / threshold);
    const double confidence = c.size() < 2 ? separation * 0.8 : 0.5 * separation + 0.5 * compactness;
    return Rounding::ToDecimals(confidence, 2);
}

}  // namespace

std::string ToText(const GroupFrame& f) {
    return "GroupFrame { Name = " + f.Name + ", Taken = " + (f.Taken ? f.Taken->ToIsoString() : "") +
           ", Embedding = " + (f.Embedding ? ToText(*f.Embedding) : "") + ", FaceScore = " + Number(f.FaceScore) + " }";
}

std::string ToText(const FrameGroup& g) {
    return "FrameGroup { Id = " + std::to_string(g.Id) + ", Frames = " + List(g.Frames) +
           ", Confidence = " + Number(g.Confidence) + ", Label = " + g.Label + " }";
}

std::string ToText(const GroupingResult& r) {
    std::vector<std::string> groups;
    for (const FrameGroup& g : r.Groups)
        groups.push_back(ToText(g));
    return "GroupingResult { Groups = " + List(groups) + ", Unassigned = " + List(r.Unassigned) + " }";
}

std::string ToText(const GroupingOptions& o) {
    return "GroupingOptions { Threshold = " + Number(o.Threshold) + ", TimeWeight = " + Number(o.TimeWeight) +
           ", TimeScaleSec = " + Number(o.TimeScaleSec) + ", BurstBonus = " + Number(o.BurstBonus) +
           ", BurstSec = " + Number(o.BurstSec) + " }";
}

double FaceGrouper::Distance(const GroupFrame& a, const GroupFrame& b, const GroupingOptions& options) {
    double d = 1 - a.Embedding->Cosine(*b.Embedding);
    if (a.Taken && b.Taken) {
        const double seconds = static_cast<double>(std::llabs(a.Taken->UtcTicks() - b.Taken->UtcTicks())) /
                               static_cast<double>(DateTimeOffset::TicksPerSecond);
        d += options.TimeWeight * std::min(1.0, seconds / options.TimeScaleSec);
        if (seconds < options.BurstSec) d -= options.BurstBonus;
    }
    return d;
}

GroupingResult FaceGrouper::Group(const std::vector<GroupFrame>& frames,
                                  const std::optional<GroupingOptions>& options) {
    const GroupingOptions o = options.value_or(GroupingOptions{});
    GroupingResult result;
    std::vector<const GroupFrame*> ordered;
    for (const GroupFrame& frame : frames) {
        if (Usable(frame)) {
            ordered.push_back(&frame);
        } else {
            result.Unassigned.push_back(frame.Name);
        }
    }
    // By capture instant (untimed frames last), then by name, ordinal.
    std::stable_sort(ordered.begin(), ordered.end(), [](const GroupFrame* x, const GroupFrame* y) {
        const int64_t tx = x->Taken ? x->Taken->UtcTicks() : std::numeric_limits<int64_t>::max();
        const int64_t ty = y->Taken ? y->Taken->UtcTicks() : std::numeric_limits<int64_t>::max();
        if (tx != ty) return tx < ty;
        return x->Name < y->Name;
    });
    if (ordered.empty()) return result;

    const DistanceMatrix matrix(ordered, o);
    std::vector<std::vector<size_t>> clusters(ordered.size());
    for (size_t i = 0; i < ordered.size(); ++i)
        clusters[i] = {i};
    MergeClusters(clusters, matrix, o.Threshold);
    std::stable_sort(clusters.begin(), clusters.end(), [](const auto& x, const auto& y) {
        return *std::min_element(x.begin(), x.end()) < *std::min_element(y.begin(), y.end());
    });

    for (size_t k = 0; k < clusters.size(); ++k) {
        FrameGroup group;
        group.Id = static_cast<int32_t>(k + 1);
        for (size_t member : clusters[k])
            group.Frames.push_back(ordered[member]->Name);
        group.Confidence = Confidence(k, clusters, matrix, o.Threshold);
        group.Label = "Kişi " + std::to_string(k + 1);
        result.Groups.push_back(std::move(group));
    }
    return result;
}

}  // namespace velmaro::analyze
