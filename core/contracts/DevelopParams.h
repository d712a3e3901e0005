#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/contracts/Nullable.h"

namespace velmaro {

// The automatic develop applied to one master image.
struct DevelopParams {
    float GainR = 1;
    float GainG = 1;
    float GainB = 1;
    double ExposureEv = 0;
    double Contrast = 0;
    double HighlightShoulder = 0.8;
    Nullable<std::string> WbMode = "none";
    Nullable<std::string> ExposureMode = "none";
    std::optional<double> FaceLstarBefore;
    std::optional<double> FaceLstarAfter;
    std::optional<std::vector<double>> BackgroundRgb;  // R, G, B

    // The measured backdrop colour; invalid data when the list does not hold 3 values.
    std::optional<std::array<double, 3>> BackgroundColor() const;

    bool operator==(const DevelopParams& other) const;
};

}  // namespace velmaro
