#pragma once

#include <optional>
#include <vector>

namespace velmaro {

// One spot to heal, in master pixels.
struct SpotHeal {
    float X = 0;
    float Y = 0;
    float Radius = 0;

    bool operator==(const SpotHeal& other) const;
};

// Retouch strengths of one processed photo.
struct RetouchParams {
    double EyeSharpen = 1.6;
    double LipSharpen = 1.0;
    double SkinSmooth = 0.25;
    std::optional<std::vector<SpotHeal>> Spots;
    double BrowSharpen = 1.0;
    double Contrast = 0.12;
    double Clarity = 0.35;
    double SkinEven = 0.35;

    // Every strength 0 and no spot list.
    static RetouchParams None() { return {0, 0, 0, std::nullopt, 0, 0, 0, 0}; }

    bool operator==(const RetouchParams& other) const;
};

}  // namespace velmaro
