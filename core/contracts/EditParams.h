#pragma once

#include <optional>
#include <vector>

#include "core/contracts/RetouchParams.h"

namespace velmaro {

// The tone and sharpening edit.
struct LightEdit {
    double Temperature = 0;
    double Tint = 0;
    double ExposureEv = 0;
    double Contrast = 0;
    bool Look = true;
    double Sharpen = 1;

    // Temperature, tint, exposure and contrast all exactly 0.
    bool IsNeutralTone() const;

    bool operator==(const LightEdit& other) const;
};

// One brush stroke on the matte.
struct MaskStroke {
    bool Add = false;
    float Radius = 0;
    float Feather = 0;
    std::optional<std::vector<float>> Points;  // flat x, y pairs

    bool operator==(const MaskStroke& other) const;
};

// Manual positions of the crown and chin guides.
struct GuideEdit {
    std::optional<double> CrownY;
    std::optional<double> ChinY;

    bool operator==(const GuideEdit& other) const;
};

// The operator's manual edits of one photo.
struct EditParams {
    std::optional<LightEdit> Light;
    std::optional<std::vector<MaskStroke>> Mask;
    std::optional<double> SkinSmooth;
    std::optional<std::vector<SpotHeal>> Spots;
    std::optional<GuideEdit> Guides;

    static EditParams None() { return {}; }
    // The light edit, or the default one when there is none.
    LightEdit L() const { return Light.value_or(LightEdit{}); }
    // True when the edits change nothing.
    bool IsEmpty() const;

    bool operator==(const EditParams& other) const;
};

}  // namespace velmaro
