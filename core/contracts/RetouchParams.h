#pragma once

#include <optional>
#include <string>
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

    // The limits for biometric documents.
    static constexpr double BiometricSkinSmooth = 0.3;
    static constexpr double BiometricSharpen = 2.5;
    static constexpr double BiometricSkinEven = 0.5;

    // A copy with the eye, lip and brow sharpening multiplied by k.
    RetouchParams WithSharpness(double k) const;
    // A copy with every limited strength lowered to its biometric limit.
    RetouchParams ClampForBiometric() const;
    // True when no strength is above its biometric limit; reasons receives the
    // Turkish texts of the strengths that are (a new list, empty when safe).
    bool IsBiometricSafe(std::vector<std::string>& reasons) const;

    bool operator==(const RetouchParams& other) const;
};

}  // namespace velmaro
