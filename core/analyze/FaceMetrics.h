#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace velmaro::analyze {

// Verdict of one face measurement. Stored as its number.
enum class CheckLevel : int32_t { Pass = 0, Warn = 1, Fail = 2, NotChecked = 3 };

std::string_view ToText(CheckLevel level);

// The measured values of one face with their verdicts. A value that could not be
// measured is NaN, and every verdict counts NaN as Pass.
struct FaceMetrics {
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

    double RollDeg = NaN;
    double YawDeg = NaN;
    double PitchDeg = NaN;  // 0 for a level face before a level camera (see HeadPitch)
    double EarA = NaN;      // eye around mesh points 33 and 133
    double EarB = NaN;      // eye around mesh points 263 and 362
    double MouthGap = NaN;
    double SmileLift = NaN;  // negative when the mouth corners are higher than the lip centre
    double GazeH = NaN;
    double GazeV = NaN;
    double EyeSharpness = NaN;
    double ShadowDeltaL = NaN;
    double FaceLstar = NaN;
    double FaceClipHigh = 0;
    double FaceClipLow = 0;
    double BackgroundUnevenness = NaN;
    double LensGlare = 0;
    double EyeCover = 0;        // 0 eyes seen .. 1 hidden (dark glasses)
    double LowerFaceCover = 0;  // 0 mouth seen .. 1 hidden (a mask)

    // Floats compare with NaN equal to NaN.
    bool operator==(const FaceMetrics& other) const;

    // Whether the eyes, or the mouth, are hidden so that their checks cannot judge them.
    bool EyesCovered() const;
    bool MouthCovered() const;

    CheckLevel EyesOpen() const;
    CheckLevel MouthClosed() const;
    CheckLevel Neutral() const;
    CheckLevel Gaze() const;
    CheckLevel Pose() const;
    CheckLevel Sharp() const;
    CheckLevel Roll() const;
    CheckLevel BackgroundShadow() const;
    // "baş aşağı" when PitchDeg > 0, else (also for 0 and NaN) "baş yukarı".
    std::string PitchWord() const;
    CheckLevel Shadow() const;
    // Judges the face lightness the caller passes (measured, predicted or developed).
    CheckLevel ExposureLevel(double lstar) const;
};

}  // namespace velmaro::analyze
