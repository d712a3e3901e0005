/*
 * Binds the fields of the photo-specification structs to their names in the JSON document, one
 * constexpr table per struct, found through the Members template. Each nested struct has a table
 * of its own, so a SpecFile is described from its root down to single ranges and sources. SpecDb
 * reads the embedded document through these tables.
 */
#pragma once

// Member tables of the photo-specification document, in writing order.

#include "core/contracts/ContractIo.h"
#include "core/contracts/CoreJson.h"
#include "core/specs/PhotoSpec.h"
#include "core/specs/SpecFile.h"

namespace velmaro::contract {

template <>
struct Members<SpecFile> {
    using T = SpecFile;
    static constexpr auto List =
        MemberList(Field("schema_version", &T::SchemaVersion), Field("generated", &T::Generated),
                   Field("note", &T::Note), Field("presets", &T::Presets), Field("specs", &T::Specs));
};

template <>
struct Members<SpecPreset> {
    using T = SpecPreset;
    static constexpr auto List = MemberList(Field("id", &T::Id), Field("names", &T::Names), Field("spec", &T::Spec),
                                            Field("covers", &T::Covers), Field("note", &T::Note));
};

template <>
struct Members<PhotoSpec> {
    using T = PhotoSpec;
    // Most entries pair a name with a field, and the two may differ: Size goes under size_mm. The
    // last entry has no field behind it: target_head_mm is calculated by TargetHeadMm, so a head
    // range of 32 to 36 mm gives 34.
    static constexpr auto List = MemberList(
        Field("id", &T::Id), Field("country", &T::Country), Field("document", &T::Document), Field("names", &T::Names),
        Field("biometric", &T::Biometric), Field("size_mm", &T::Size), Field("dpi", &T::Dpi),
        Field("head_height_mm", &T::HeadHeightMm), Field("eye_line_from_bottom_mm", &T::EyeLineFromBottomMm),
        Field("background", &T::Background), Field("digital", &T::Digital), Field("sources", &T::Sources),
        Field("verified_date", &T::VerifiedDate), Field("notes", &T::Notes), Field("max_age_months", &T::MaxAgeMonths),
        Field("rules_tr", &T::RulesTr), Field("standard", &T::Standard), Field("glasses", &T::Glasses),
        Computed<T>("target_head_mm", [](const T& spec) { return spec.TargetHeadMm(); }));
};

template <>
struct Members<SizeMm> {
    using T = SizeMm;
    static constexpr auto List = MemberList(Field("w", &T::W), Field("h", &T::H));
};

// Either bound may be absent; TargetHeadMm then aims at the one that is set.
template <>
struct Members<MmRange> {
    using T = MmRange;
    static constexpr auto List = MemberList(Field("min", &T::Min), Field("max", &T::Max));
};

template <>
struct Members<SpecBackground> {
    using T = SpecBackground;
    static constexpr auto List = MemberList(Field("colors", &T::Colors), Field("text", &T::Text));
};

// PhotoSpec::PixelSize uses w_px and h_px only as a pair.
template <>
struct Members<SpecDigital> {
    using T = SpecDigital;
    static constexpr auto List = MemberList(Field("w_px", &T::WPx), Field("h_px", &T::HPx), Field("max_kb", &T::MaxKb));
};

template <>
struct Members<SpecSource> {
    using T = SpecSource;
    static constexpr auto List =
        MemberList(Field("url", &T::Url), Field("title", &T::Title), Field("authority", &T::Authority));
};

template <>
struct Members<GlassesRule> {
    using T = GlassesRule;
    static constexpr auto List = MemberList(Field("policy", &T::Policy), Field("conditions_tr", &T::ConditionsTr),
                                            Field("source", &T::Source), Field("verified", &T::Verified));
};

}  // namespace velmaro::contract

namespace velmaro {

// Specialised in the header because the language requires the declaration before the first use
// that would instantiate the general template for SpecFile.
template <>
inline constexpr bool IsCoreRoot<SpecFile> = true;

}  // namespace velmaro
