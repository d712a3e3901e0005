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

    size_t Size() const { return n_; }
    const std::vector<double>& Values() const { return d_; }

private:
    size_t n_;
    std::vector<double> d_;
};

// Two live clusters in scan order: First < Second.
struct ClusterPair {
    size_t First = 0;
    size_t Second = 0;
};

// The links between live clusters, kept as sums of member distances that a merge
// updates in one pass, and for each cluster its nearest later cluster. A kept sum
// adds the same distances as Link() but in another order, so the two may differ in
// the last bits: the kept links only narrow the search to the pairs that can hold
// the smallest link, within the rounding bound of a sum of that many distances, and
// Link() decides among them. That keeps the merges exactly those of a full scan at
// a cost that grows with the square of the frames instead of the cube.
class ClusterLinks {
public:
    explicit ClusterLinks(const DistanceMatrix& matrix)
        : n_(matrix.Size()), sums_(matrix.Values()), sizes_(n_, 1), live_(n_, true), nearest_(n_) {
        double largest = 0;
        for (double d : sums_) {
            if (!std::isnan(d)) largest = std::max(largest, std::abs(d));
        }
        // Each way of summing m distances is within (m - 1) * epsilon * largest of the
        // exact mean; a pair holds at most n^2 / 4 of them. Twice that bound for the
        // two sums, twice again for the division and the slack.
        const double mostPairs = static_cast<double>(n_) * static_cast<double>(n_) / 4 + 1;
        window_ = 4 * 2 * std::numeric_limits<double>::epsilon() * largest * mostPairs;
        for (size_t i = 0; i < n_; ++i)
            FindNearest(i);
    }

    // The pairs whose true link may be the smallest, in scan order; empty when no
    // pair has a link.
    std::vector<ClusterPair> Candidates() const {
        double smallest = std::numeric_limits<double>::quiet_NaN();
        for (size_t i = 0; i < n_; ++i) {
            if (live_[i] && nearest_[i].Second != kNone && !(nearest_[i].Link >= smallest)) smallest = nearest_[i].Link;
        }
        std::vector<ClusterPair> pairs;
        if (std::isnan(smallest)) return pairs;
        // NaN when the window is infinite and the smallest link is minus infinity:
        // then every pair with a link is a candidate.
        const double limit = smallest + window_;
        for (size_t i = 0; i < n_; ++i) {
            if (!live_[i] || nearest_[i].Second == kNone || nearest_[i].Link > limit) continue;
            for (size_t j = i + 1; j < n_; ++j) {
                if (!live_[j]) continue;
                const double link = Kept(i, j);
                if (!std::isnan(link) && !(link > limit)) pairs.push_back({i, j});
            }
        }
        return pairs;
    }

    void Merge(ClusterPair pair) {
        const size_t into = pair.First, from = pair.Second;
        for (size_t z = 0; z < n_; ++z) {
            if (live_[z] && z != into && z != from) {
                sums_[into * n_ + z] += sums_[from * n_ + z];
                sums_[z * n_ + into] = sums_[into * n_ + z];
            }
        }
        sizes_[into] += sizes_[from];
        live_[from] = false;
        FindNearest(into);
        for (size_t z = 0; z < into; ++z) {
            if (!live_[z]) continue;
            if (nearest_[z].Second == into || nearest_[z].Second == from) {
                FindNearest(z);
                continue;
            }
            // Every other link of z is unchanged: only the merged cluster can now be nearer.
            const double link = Kept(z, into);
            if (!std::isnan(link) && (nearest_[z].Second == kNone || link < nearest_[z].Link)) {
                nearest_[z] = {link, into};
            }
        }
        for (size_t z = into + 1; z < from; ++z) {
            if (live_[z] && nearest_[z].Second == from) FindNearest(z);
        }
    }

private:
    static constexpr size_t kNone = std::numeric_limits<size_t>::max();

    struct Nearest {
        double Link = 0;
        size_t Second = kNone;
    };

    double Kept(size_t i, size_t j) const {
        return sums_[i * n_ + j] / (static_cast<double>(sizes_[i]) * static_cast<double>(sizes_[j]));
    }

    void FindNearest(size_t i) {
        nearest_[i] = {};
        for (size_t j = i + 1; j < n_; ++j) {
            if (!live_[j]) continue;
            const double link = Kept(i, j);
            if (!std::isnan(link) && (nearest_[i].Second == kNone || link < nearest_[i].Link)) nearest_[i] = {link, j};
        }
    }

    size_t n_;
    std::vector<double> sums_;  // n x n, rows and columns of live clusters only
    std::vector<size_t> sizes_;
    std::vector<bool> live_;
    std::vector<Nearest> nearest_;
    double window_ = 0;
};

// Merges the closest pair of clusters while its link is at most the threshold.
// Among equal links the first pair in scan order (i, then j ascending) wins.
std::vector<std::vector<size_t>> MergeClusters(const DistanceMatrix& matrix, double threshold) {
    std::vector<std::vector<size_t>> members(matrix.Size());
    for (size_t i = 0; i < members.size(); ++i)
        members[i] = {i};
    ClusterLinks links(matrix);
    while (true) {
        double best = std::numeric_limits<double>::quiet_NaN();
        ClusterPair bestPair;
        for (const ClusterPair& pair : links.Candidates()) {
            const double link = matrix.Link(members[pair.First], members[pair.Second]);
            if (std::isnan(link)) continue;
            if (std::isnan(best) || link < best) {
                best = link;
                bestPair = pair;
            }
        }
        if (std::isnan(best) || best > threshold) break;
        std::vector<size_t>& into = members[bestPair.First];
        std::vector<size_t>& from = members[bestPair.Second];
        into.insert(into.end(), from.begin(), from.end());
        from.clear();
        links.Merge(bestPair);
    }
    std::erase_if(members, [](const std::vector<size_t>& m) { return m.empty(); });
    return members;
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
    std::vector<std::vector<size_t>> clusters = MergeClusters(matrix, o.Threshold);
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
