#pragma once

// A photo specification: what one photo product must look like.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/contracts/Nullable.h"
#include "core/contracts/OrderedMap.h"

namespace velmaro {

// Width and height of a print, mm.
struct SizeMm {
    double W = 0;
    double H = 0;

    bool operator==(const SizeMm&) const = default;
};

// A range in millimetres whose bounds may each be missing.
struct MmRange {
    std::optional<double> Min;
    std::optional<double> Max;

    // Within the bounds that are set, widened by the tolerance; NaN fails every set bound.
    bool Contains(double value, double tolerance) const;

    bool operator==(const MmRange&) const = default;
};

struct SpecBackground {
    Nullable<std::vector<std::string>> Colors;  // "#RRGGBB"; the first is the one used
    std::optional<std::string> Text;

    bool operator==(const SpecBackground&) const = default;
};

// Limits of a digital delivery.
struct SpecDigital {
    std::optional<int32_t> WPx;
    std::optional<int32_t> HPx;
    std::optional<int32_t> MaxKb;

    bool operator==(const SpecDigital&) const = default;
};

struct SpecSource {
    Nullable<std::string> Url;
    std::optional<std::string> Title;
    std::optional<std::string> Authority;  // "official", "consulate" or "secondary"

    bool operator==(const SpecSource&) const = default;
};

struct GlassesRule {
    Nullable<std::string> Policy = "unknown";
    Nullable<std::vector<std::string>> ConditionsTr;
    std::optional<std::string> Source;
    std::optional<std::string> Verified;

    bool operator==(const GlassesRule&) const = default;
};

struct PixelSize {
    int32_t Width = 0;
    int32_t Height = 0;

    bool operator==(const PixelSize&) const = default;
};

struct PhotoSpec {
    Nullable<std::string> Id;
    std::optional<std::string> Country;
    std::optional<std::string> Document;
    std::optional<OrderedMap<std::string>> Names;  // by language code
    bool Biometric = false;
    Nullable<SizeMm> Size;
    std::optional<int32_t> Dpi;
    std::optional<MmRange> HeadHeightMm;
    std::optional<MmRange> EyeLineFromBottomMm;
    std::optional<SpecBackground> Background;
    std::optional<SpecDigital> Digital;
    Nullable<std::vector<SpecSource>> Sources;
    std::optional<std::string> VerifiedDate;
    std::optional<std::string> Notes;
    std::optional<int32_t> MaxAgeMonths;
    std::optional<std::vector<std::string>> RulesTr;
    std::optional<std::string> Standard;
    std::optional<GlassesRule> Glasses;

    // Names["tr"] (exact key), else Id.
    std::string NameTr() const;
    int32_t DpiOrDefault() const { return Dpi.value_or(300); }
    // A verification text that is set and does not begin with "doğrulanmamış".
    bool IsVerified() const;
    // Verified, and the text mentions "kısmi".
    bool IsPartiallyVerified() const;
    // The head height composition aims at: the middle of the allowed range, else its
    // one bound, else a share of the print height (0.75 biometric, 0.55 otherwise).
    double TargetHeadMm() const;
    // The pixel size of the print: the digital size when no dpi is given and it is
    // complete, else the millimetre size at dpi (or Dpi, or 300), halves rounded away
    // from zero. A resolution of zero or less is an argument error.
    velmaro::PixelSize PixelSize(std::optional<int32_t> dpi = std::nullopt) const;

    bool operator==(const PhotoSpec&) const = default;
};

}  // namespace velmaro
