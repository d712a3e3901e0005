#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/analyze/Face.h"
#include "core/analyze/FaceMetrics.h"
#include "core/analyze/HeadGeometry.h"
#include "core/analyze/Landmarks.h"
#include "core/analyze/SheetDetector.h"
#include "core/import/ResolutionGate.h"

namespace velmaro::analyze {

// How frame analysis decided that a photo is upright.
struct OrientationInfo {
    int32_t ExifOrientation = 1;     // as the caller passed it; recorded only
    int32_t AppliedRotationDeg = 0;  // clockwise turn applied on top of the decoded image
    // "exif-confirmed", "face-overrides-exif", "exif-kept-low-confidence" or "no-upright-face".
    std::string Decision;
    double Score = 0;    // rounded to 3 decimals
    double ExtraMs = 0;  // rounded to 1 decimal

    bool operator==(const OrientationInfo&) const = default;
};

// The analysis of one frame. Source-pixel values refer to the source after any turn.
struct FaceAnalysis {
    int32_t SourceWidth = 0;
    int32_t SourceHeight = 0;
    std::optional<analyze::Face> Face;  // the chosen face in source pixels
    int32_t FaceCount = 0;              // faces found in the (possibly turned) preview
    SheetResult Sheet;                  // Region in source pixels
    std::optional<imports::ResolutionGate> Gate;
    std::shared_ptr<const analyze::Landmarks> Landmarks;  // source pixels; null without a face
    std::optional<FaceMetrics> Metrics;
    std::optional<HeadGeometry> Head;
    std::vector<std::string> Notes;              // operator notes, in the order they were added
    std::optional<OrientationInfo> Orientation;  // only when auto-orientation ran

    bool HasFace() const { return Face.has_value() && Landmarks != nullptr; }
    // Several similar faces on a frame that is not a print sheet: several people.
    bool MultipleFaces() const { return Sheet.SimilarFaces > 1 && !Sheet.IsSheet; }
};

}  // namespace velmaro::analyze
