/*
 * Turns the measured numbers of a face into check levels. Each check is a pure function of the
 * stored fields, apart from the lightness handed to ExposureLevel, and compares with fixed limits
 * that are strict, so a value exactly on a limit gets the milder level. Where a check has both
 * levels, its Fail tests come before the Warn tests they overlap. The checks here do not return
 * NotChecked.
 */
#include "core/analyze/FaceMetrics.h"

#include <cmath>

#include "core/contracts/RecordEquality.h"

namespace velmaro::analyze {

std::string_view ToText(CheckLevel level) {
    switch (level) {
        case CheckLevel::Pass: return "Pass";
        case CheckLevel::Warn: return "Warn";
        case CheckLevel::Fail: return "Fail";
        case CheckLevel::NotChecked: return "NotChecked";
    }
    return "?";
}

// A new field must be added here by hand, or records differing only in it compare equal. Plain ==
// would not do for unmeasured fields, since NaN never equals itself.
bool FaceMetrics::operator==(const FaceMetrics& o) const {
    using equality::Same;
    return Same(RollDeg, o.RollDeg) && Same(YawDeg, o.YawDeg) && Same(PitchDeg, o.PitchDeg) && Same(EarA, o.EarA) &&
           Same(EarB, o.EarB) && Same(MouthGap, o.MouthGap) && Same(SmileLift, o.SmileLift) && Same(GazeH, o.GazeH) &&
           Same(GazeV, o.GazeV) && Same(EyeSharpness, o.EyeSharpness) && Same(ShadowDeltaL, o.ShadowDeltaL) &&
           Same(FaceLstar, o.FaceLstar) && Same(FaceClipHigh, o.FaceClipHigh) && Same(FaceClipLow, o.FaceClipLow) &&
           Same(BackgroundUnevenness, o.BackgroundUnevenness) && Same(LensGlare, o.LensGlare) &&
           Same(EyeCover, o.EyeCover) && Same(LowerFaceCover, o.LowerFaceCover);
}

bool FaceMetrics::EyesCovered() const {
    return EyeCover > 0.5;
}

bool FaceMetrics::MouthCovered() const {
    return LowerFaceCover > 0.5;
}

// Every comparison with NaN is false, so an unmeasured value passes.
CheckLevel FaceMetrics::EyesOpen() const {
    // The more closed eye decides: 0.30 and 0.22 give Warn. NaN is tested first because std::min
    // with one NaN returns a result that depends on argument order.
    const double e = std::isnan(EarA) || std::isnan(EarB) ? NaN : std::min(EarA, EarB);
    if (e < 0.20) return CheckLevel::Fail;
    if (e < 0.24) return CheckLevel::Warn;
    return CheckLevel::Pass;
}

CheckLevel FaceMetrics::MouthClosed() const {
    // The gap is a share of the height between mesh points 10 and 152: 4 pixels on 200 is 0.02, a
    // Warn.
    if (MouthGap > 0.03) return CheckLevel::Fail;
    if (MouthGap > 0.015) return CheckLevel::Warn;
    return CheckLevel::Pass;
}

CheckLevel FaceMetrics::Neutral() const {
    // Image y grows downwards, so a negative lift means mouth corners above the lip line; 10
    // pixels on a height of 200 is -0.05, a Warn.
    return SmileLift < -0.045 ? CheckLevel::Warn : CheckLevel::Pass;
}

CheckLevel FaceMetrics::Gaze() const {
    return std::abs(GazeH) > 0.12 ? CheckLevel::Warn : CheckLevel::Pass;
}

CheckLevel FaceMetrics::Pose() const {
    // Both Fail limits precede the Warn limits, so yaw 6 with pitch 11 fails instead of stopping
    // at the yaw warning.
    if (std::abs(YawDeg) > 8) return CheckLevel::Fail;
    if (std::abs(PitchDeg) > 10) return CheckLevel::Fail;
    if (std::abs(YawDeg) > 5) return CheckLevel::Warn;
    if (std::abs(PitchDeg) > 6) return CheckLevel::Warn;
    return CheckLevel::Pass;
}

CheckLevel FaceMetrics::Sharp() const {
    if (EyeSharpness < 40) return CheckLevel::Fail;
    if (EyeSharpness < 80) return CheckLevel::Warn;
    return CheckLevel::Pass;
}

CheckLevel FaceMetrics::Roll() const {
    return std::abs(RollDeg) > 12 ? CheckLevel::Warn : CheckLevel::Pass;
}

CheckLevel FaceMetrics::BackgroundShadow() const {
    return BackgroundUnevenness > 12 ? CheckLevel::Warn : CheckLevel::Pass;
}

std::string FaceMetrics::PitchWord() const {
    return PitchDeg > 0 ? "baş aşağı" : "baş yukarı";
}

CheckLevel FaceMetrics::Shadow() const {
    return std::abs(ShadowDeltaL) > 12 ? CheckLevel::Warn : CheckLevel::Pass;
}

CheckLevel FaceMetrics::ExposureLevel(double lstar) const {
    // Without a lightness, clipping is not judged either.
    if (std::isnan(lstar)) return CheckLevel::Pass;
    if (lstar < 40) return CheckLevel::Fail;
    if (FaceClipHigh > 0.15) return CheckLevel::Fail;
    if (lstar < 50) return CheckLevel::Warn;
    if (lstar > 80) return CheckLevel::Warn;
    if (FaceClipHigh > 0.05) return CheckLevel::Warn;
    return CheckLevel::Pass;
}

}  // namespace velmaro::analyze
