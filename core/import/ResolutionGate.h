#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/import/SourceFormat.h"

namespace velmaro::imports {

// Stored as its number.
enum class GateLevel : int32_t { Red = 0, Yellow = 1, Green = 2 };

// Whether a shot has enough pixels on the head for an official document photo.
// Equality compares the message list by identity: two separate evaluations are
// never equal, a gate and its copies are.
struct ResolutionGate {
    GateLevel Level = GateLevel::Red;
    double HeadPx = 0;      // head height in full-resolution source pixels
    double Megapixels = 0;  // as passed by the caller
    bool MattingUnreliable = false;
    bool RawRecommended = false;
    std::shared_ptr<const std::vector<std::string>> Messages = std::make_shared<const std::vector<std::string>>();

    bool operator==(const ResolutionGate&) const = default;

    static GateLevel Classify(double headPx);
    // faceHeightPx in the analysed image's pixels; scale converts them to full-resolution pixels.
    static ResolutionGate Evaluate(double faceHeightPx, double megapixels, SourceFormat format, double scale);
};

}  // namespace velmaro::imports
