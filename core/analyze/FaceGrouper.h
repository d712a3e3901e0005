#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/DateTimeOffset.h"
#include "core/analyze/FaceEmbedding.h"

namespace velmaro::analyze {

// One frame handed to the grouping. The embedding is shared with the caller, which
// clears it once the frames are grouped; equality compares it by identity.
struct GroupFrame {
    std::string Name;
    std::optional<DateTimeOffset> Taken;       // capture time
    std::shared_ptr<FaceEmbedding> Embedding;  // null: no identity for this frame
    double FaceScore = 0;                      // the detector's score; carried, not used

    bool operator==(const GroupFrame&) const = default;
};

// One person: the frames grouped together.
struct FrameGroup {
    int32_t Id = 0;  // from 1
    std::vector<std::string> Frames;
    double Confidence = 0;  // 0..1, two decimals
    std::string Label;      // "Kişi " followed by Id

    bool operator==(const FrameGroup&) const = default;
};

struct GroupingResult {
    std::vector<FrameGroup> Groups;
    std::vector<std::string> Unassigned;  // frames without a usable embedding, in input order

    bool operator==(const GroupingResult&) const = default;
};

struct GroupingOptions {
    double Threshold = 0.52;
    double TimeWeight = 0.22;
    double TimeScaleSec = 90;
    double BurstBonus = 0.12;
    double BurstSec = 8;

    bool operator==(const GroupingOptions&) const = default;
};

// Text forms listing the members in order; an embedding shows as "FaceEmbedding(gizli)".
std::string ToText(const GroupFrame& frame);
std::string ToText(const FrameGroup& group);
std::string ToText(const GroupingResult& result);
std::string ToText(const GroupingOptions& options);

// Groups the frames of a card into persons, bottom up with average linkage over a
// distance of embedding direction and capture time. Pure: no state between calls.
class FaceGrouper {
public:
    static GroupingResult Group(const std::vector<GroupFrame>& frames,
                                const std::optional<GroupingOptions>& options = std::nullopt);

    // 1 - cosine, plus a time term and minus a burst bonus when both frames are timed.
    static double Distance(const GroupFrame& a, const GroupFrame& b, const GroupingOptions& options);
};

}  // namespace velmaro::analyze
