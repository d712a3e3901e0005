#pragma once

#include "core/analyze/FaceMetrics.h"
#include "core/analyze/HeadGeometry.h"
#include "core/analyze/Landmarks.h"
#include "core/imaging/SourceImage.h"

namespace velmaro::analyze {

// The image measures of one face, taken on an aligned 192 x 192 crop with the
// irises at (64, 66) and (128, 66).
struct FaceQuality {
    double EyeSharpness = 0;
    double CheekDifference = 0;
    double FaceLstar = FaceMetrics::NaN;
    double ClipHigh = 0;
    double ClipLow = 0;
    double Glare = 0;
    double EyeCover = 0;
    double LowerFaceCover = 0;

    bool operator==(const FaceQuality&) const = default;
};

// Measures a face: pose, eye openness, mouth and gaze on the levelled mesh, and
// sharpness, cheek shadow, lightness, clipping and glare on the aligned crop.
// Pure functions of their arguments.
class FaceMeasure {
public:
    // BackgroundUnevenness stays NaN; frame analysis sets it.
    static FaceMetrics Measure(const imaging::SourceImage& source, const Landmarks& mesh, const HeadGeometry& head);
    // roll in radians. Irises under 4 pixels apart: sharpness 0, lightness NaN, no shares.
    // The cover values (0 seen .. 1 hidden) tell whether the eyes and the mouth can be
    // seen at all: EyeCover is high when the whites beside the irises are as dark as
    // the irises and far darker than the skin (dark glasses), LowerFaceCover when the
    // lips do not stand out from a chin without skin hue (a mask).
    static FaceQuality Quality(const imaging::SourceImage& source, const Landmarks& mesh, const HeadGeometry& head,
                               double roll);
    // CIE L* of an sRGB-encoded value.
    static double Lstar(double encoded);
};

}  // namespace velmaro::analyze
