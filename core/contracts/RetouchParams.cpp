/*
 * Derives adjusted copies of a set of retouch strengths and checks the set against the biometric
 * limits. ClampForBiometric and IsBiometricSafe use the same limits, and a strength equal to its
 * limit passes both unchanged.
 */
#include "core/contracts/RetouchParams.h"

#include <algorithm>
#include <charconv>

namespace velmaro {
namespace {

// "0.00" with a full stop whatever the process locale.
std::string TwoDecimals(double value) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    return std::string(text, written.ptr);
}

std::string OverLimit(const char* what, double value, double limit) {
    return std::string(what) + " " + TwoDecimals(value) + " > " + TwoDecimals(limit);
}

}  // namespace

RetouchParams RetouchParams::WithSharpness(double k) const {
    RetouchParams copy = *this;
    copy.EyeSharpen *= k;
    copy.LipSharpen *= k;
    copy.BrowSharpen *= k;
    return copy;
}

// Contrast, Clarity and Spots have no limit here and pass through as they are. A strength is
// lowered but not raised: SkinSmooth 0.8 becomes 0.3, while 0.25 stays 0.25.
RetouchParams RetouchParams::ClampForBiometric() const {
    RetouchParams copy = *this;
    copy.SkinSmooth = std::min(BiometricSkinSmooth, SkinSmooth);
    copy.EyeSharpen = std::min(BiometricSharpen, EyeSharpen);
    copy.LipSharpen = std::min(BiometricSharpen, LipSharpen);
    copy.BrowSharpen = std::min(BiometricSharpen, BrowSharpen);
    copy.SkinEven = std::min(BiometricSkinEven, SkinEven);
    return copy;
}

bool RetouchParams::IsBiometricSafe(std::vector<std::string>& reasons) const {
    // The return value is the emptiness of this list, so entries left from an earlier call would
    // make a passing set fail.
    reasons.clear();
    if (SkinSmooth > BiometricSkinSmooth)
        reasons.push_back(OverLimit("cilt yumuşatma", SkinSmooth, BiometricSkinSmooth));
    // The three sharpening strengths share one limit and one text, so several of them above it
    // still add a single reason.
    if (EyeSharpen > BiometricSharpen || LipSharpen > BiometricSharpen || BrowSharpen > BiometricSharpen) {
        reasons.emplace_back("netleştirme sınırın üstünde");
    }
    if (SkinEven > BiometricSkinEven) reasons.push_back(OverLimit("cilt gölge doldurma", SkinEven, BiometricSkinEven));
    return reasons.empty();
}

}  // namespace velmaro
