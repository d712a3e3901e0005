/*
 * Derives what a photo specification implies from its stored fields: display name, verification
 * state, head height to aim at and pixel size. Nothing is cached, so a changed field shows in the
 * next call. Verification is read from free text, by how it begins and what it contains.
 */
#include "core/specs/PhotoSpec.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "base/Errors.h"
#include "base/Rounding.h"

namespace velmaro {
namespace {

constexpr std::string_view Unverified = "doğrulanmamış";
constexpr std::string_view Partial = "kısmi";

}  // namespace

bool MmRange::Contains(double value, double tolerance) const {
    return (!Min || value >= *Min - tolerance) && (!Max || value <= *Max + tolerance);
}

std::string PhotoSpec::NameTr() const {
    if (Names) {
        if (const std::string* name = Names->Find("tr")) return *name;
    }
    return Id;
}

bool PhotoSpec::IsVerified() const {
    if (!VerifiedDate || VerifiedDate->empty()) return false;
    return !VerifiedDate->starts_with(Unverified);
}

bool PhotoSpec::IsPartiallyVerified() const {
    return IsVerified() && VerifiedDate->find(Partial) != std::string::npos;
}

double PhotoSpec::TargetHeadMm() const {
    if (HeadHeightMm) {
        if (HeadHeightMm->Min && HeadHeightMm->Max) return (*HeadHeightMm->Min + *HeadHeightMm->Max) * 0.5;
        if (HeadHeightMm->Min) return *HeadHeightMm->Min;
        if (HeadHeightMm->Max) return *HeadHeightMm->Max;
    }
    // No bound is set: a biometric print 45 mm high gives 45 * 0.75 = 33.75 mm.
    return Size.H * (Biometric ? 0.75 : 0.55);
}

PixelSize PhotoSpec::PixelSize(std::optional<int32_t> dpi) const {
    // A missing, zero or negative side makes the digital size incomplete, and the millimetre path
    // is taken.
    if (!dpi && Digital && Digital->WPx.value_or(0) > 0 && Digital->HPx.value_or(0) > 0) {
        return {*Digital->WPx, *Digital->HPx};
    }
    int32_t resolution = dpi ? *dpi : DpiOrDefault();
    if (resolution <= 0) {
        throw ArgumentError("çözünürlük sıfırdan büyük olmalı: " + std::to_string(resolution) + " dpi");
    }
    // 25.4 mm are one inch: 35 mm at 300 dpi gives 413.39, hence 413 pixels.
    double width = Size.W / 25.4 * resolution;
    double height = Size.H / 25.4 * resolution;
    return {TruncateToInt32(Rounding::HalfAwayFromZero(width)), TruncateToInt32(Rounding::HalfAwayFromZero(height))};
}

}  // namespace velmaro
