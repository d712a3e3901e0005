/*
 * Maps each contract struct to its JSON object at compile time: a Members specialisation pairs
 * every JSON name with a pointer to the member holding its value. CoreJson passes documents
 * through contract::ToValue and contract::FromTree, and one table serves both directions, so a
 * renamed entry changes writing and reading together. A wrong member pointer fails to compile, but
 * a misspelt JSON name compiles and the value under the old name is then skipped on reading. The
 * marks at the end open CoreJson's public functions to four of the types, so code that calls them
 * with one of those types needs this header included first.
 */
#pragma once

// The member tables of the core library's contract types: JSON names in writing
// order. A member not listed here is never written and never read.

#include "core/contracts/ComplianceReport.h"
#include "core/contracts/ContractIo.h"
#include "core/contracts/CoreJson.h"
#include "core/contracts/DevelopParams.h"
#include "core/contracts/EditParams.h"
#include "core/contracts/LayoutDump.h"
#include "core/contracts/MatteOptions.h"
#include "core/contracts/ModelManifest.h"
#include "core/contracts/ProcessSummary.h"
#include "core/contracts/Recipe.h"
#include "core/contracts/RetouchParams.h"
#include "core/contracts/ScoreConfig.h"
#include "core/contracts/ShotScore.h"

namespace velmaro::contract {

// A root type, marked at the end of the header. Moving an entry within the table changes only the
// order of written text; reading goes by name, so documents in the old order still load.
template <>
struct Members<ScoreConfig> {
    using T = ScoreConfig;
    static constexpr auto List = MemberList(Field("config_version", &T::ConfigVersion), Field("weights", &T::Weights),
                                            Field("params", &T::Params), Field("caps", &T::Caps));
};

// Has a table but no root mark, so CoreJson::ToText and FromText refuse it at compile time; it can
// travel only as part of a larger document.
template <>
struct Members<ScoreComponent> {
    using T = ScoreComponent;
    static constexpr auto List =
        MemberList(Field("id", &T::Id), Field("name", &T::Name), Field("score", &T::Score), Field("weight", &T::Weight),
                   Field("value", &T::Value), Field("reason", &T::Reason));
};

template <>
struct Members<ShotScore> {
    using T = ShotScore;
    // The summary entry has no data member behind it: the lambda calls Summary() on the object
    // being written, so the text follows the object's state at that moment. It takes a const
    // reference, which gives a read nothing to store into. T is spelled out because there is no
    // member pointer to deduce it from. The name "caps" also stands in ScoreConfig's table without
    // a clash, since a name has to be unique only within its own table.
    static constexpr auto List =
        MemberList(Field("total", &T::Total), Field("uncapped", &T::Uncapped), Field("components", &T::Components),
                   Field("reasons", &T::Reasons), Field("caps", &T::Caps),
                   Computed<T>("summary", [](const T& s) { return s.Summary(); }));
};

template <>
struct Members<ComplianceItem> {
    using T = ComplianceItem;
    // These names belong to the stored report format. Renaming one here makes the value in earlier
    // reports an unknown member, which is skipped without an error.
    static constexpr auto List = MemberList(Field("id", &T::Id), Field("title", &T::Title), Field("level", &T::Level),
                                            Field("detail", &T::Detail), Field("basis", &T::Basis));
};

template <>
struct Members<ComplianceReport> {
    using T = ComplianceReport;
    // The overall result and print_allowed are listed before items, so they come ahead of the item
    // list in the written text. Both are stored values: nothing in the table derives them from
    // items, so whoever changes the items must keep them in step.
    static constexpr auto List =
        MemberList(Field("spec", &T::Spec), Field("spec_name", &T::SpecName), Field("biometric", &T::Biometric),
                   Field("overall", &T::Overall), Field("print_allowed", &T::PrintAllowed), Field("items", &T::Items));
};

template <>
struct Members<DevelopParams> {
    using T = DevelopParams;
    // The gains are three separate entries, not one array, so each can be found by name. The names
    // exposure_ev and contrast recur in LightEdit's table, where they are bound to that struct's
    // own members; a change here doesn't carry over.
    static constexpr auto List =
        MemberList(Field("gain_r", &T::GainR), Field("gain_g", &T::GainG), Field("gain_b", &T::GainB),
                   Field("exposure_ev", &T::ExposureEv), Field("contrast", &T::Contrast),
                   Field("highlight_shoulder", &T::HighlightShoulder), Field("wb_mode", &T::WbMode),
                   Field("exposure_mode", &T::ExposureMode), Field("face_lstar_before", &T::FaceLstarBefore),
                   Field("face_lstar_after", &T::FaceLstarAfter), Field("background_rgb", &T::BackgroundRgb));
};

template <>
struct Members<EditParams> {
    using T = EditParams;
    // The names skin_smooth and spots also stand in RetouchParams. The two tables are independent,
    // so a rename has to be made in both if the documents are to stay alike.
    static constexpr auto List =
        MemberList(Field("light", &T::Light), Field("mask", &T::Mask), Field("skin_smooth", &T::SkinSmooth),
                   Field("spots", &T::Spots), Field("guides", &T::Guides));
};

template <>
struct Members<LightEdit> {
    using T = LightEdit;
    // The table carries values as they are and checks no range; limits on temperature, exposure or
    // sharpening have to be enforced by the code that uses them.
    static constexpr auto List =
        MemberList(Field("temperature", &T::Temperature), Field("tint", &T::Tint), Field("exposure_ev", &T::ExposureEv),
                   Field("contrast", &T::Contrast), Field("look", &T::Look), Field("sharpen", &T::Sharpen));
};

template <>
struct Members<MaskStroke> {
    using T = MaskStroke;
    // The entries add, radius and feather come before points, so the short settings of a stroke
    // are written ahead of its point list.
    static constexpr auto List = MemberList(Field("add", &T::Add), Field("radius", &T::Radius),
                                            Field("feather", &T::Feather), Field("points", &T::Points));
};

template <>
struct Members<GuideEdit> {
    using T = GuideEdit;
    // The two heights are separate entries, so a document may hold one name without the other.
    static constexpr auto List = MemberList(Field("crown_y", &T::CrownY), Field("chin_y", &T::ChinY));
};

template <>
struct Members<MatteOptions> {
    using T = MatteOptions;
    // The hair_plus_ names are a flat prefix, not a nested object: hair_plus is an entry of its
    // own beside them, and a document that groups them under hair_plus would not match these
    // names. A new tuning member needs an entry here as well as in the struct; without one it
    // still compiles, but its setting is lost when a recipe is written and read back.
    static constexpr auto List = MemberList(
        Field("mode", &T::Mode), Field("hair_plus", &T::HairPlus), Field("refine_max_side", &T::RefineMaxSide),
        Field("band_frac", &T::BandFrac), Field("gf_eps", &T::GfEps), Field("gf_contrast_tau", &T::GfContrastTau),
        Field("hair_plus_max_side", &T::HairPlusMaxSide), Field("hair_plus_cell", &T::HairPlusCell),
        Field("hair_plus_cell_tv", &T::HairPlusCellTv), Field("hair_plus_min_mass", &T::HairPlusMinMass),
        Field("hair_plus_margin", &T::HairPlusMargin), Field("hair_plus_tile", &T::HairPlusTile),
        Field("hair_plus_max_tiles", &T::HairPlusMaxTiles), Field("hair_plus_max_pixels", &T::HairPlusMaxPixels),
        Field("hair_plus_min_side", &T::HairPlusMinSide), Field("hair_plus_auto", &T::HairPlusAuto),
        Field("hair_plus_auto_frizz", &T::HairPlusAutoFrizz));
};

template <>
struct Members<RetouchParams> {
    using T = RetouchParams;
    // The order isn't grouped by subject: brow_sharpen follows spots instead of standing beside
    // eye_sharpen. Regrouping the entries would alter the written text of every document that
    // contains them, though not what is read.
    static constexpr auto List = MemberList(Field("eye_sharpen", &T::EyeSharpen), Field("lip_sharpen", &T::LipSharpen),
                                            Field("skin_smooth", &T::SkinSmooth), Field("spots", &T::Spots),
                                            Field("brow_sharpen", &T::BrowSharpen), Field("contrast", &T::Contrast),
                                            Field("clarity", &T::Clarity), Field("skin_even", &T::SkinEven));
};

template <>
struct Members<SpotHeal> {
    using T = SpotHeal;
    // The short names are matched case-sensitively, so "X" in a document is an unknown member and
    // doesn't fill the one listed as "x".
    static constexpr auto List = MemberList(Field("x", &T::X), Field("y", &T::Y), Field("radius", &T::Radius));
};

template <>
struct Members<Recipe> {
    using T = Recipe;
    // Writing follows this list from top to bottom, so schema and schema_version open the text and
    // timings_ms closes it. The table only transports the two schema values; a check for a
    // supported version has to happen after reading. Several tables for the parts of a recipe are
    // specialised further down. That works because this list holds just names and member pointers;
    // code that converts a Recipe must come after all of them, since a specialisation may not
    // follow its first use.
    static constexpr auto List =
        MemberList(Field("schema", &T::Schema), Field("schema_version", &T::SchemaVersion),
                   Field("created_utc", &T::CreatedUtc), Field("app", &T::App), Field("source", &T::Source),
                   Field("analysis", &T::Analysis), Field("geometry", &T::Geometry), Field("develop", &T::Develop),
                   Field("matte", &T::Matte), Field("retouch", &T::Retouch), Field("master", &T::Master),
                   Field("edits", &T::Edits), Field("outputs", &T::Outputs), Field("timings_ms", &T::TimingsMs));
};

template <>
struct Members<AppInfo> {
    using T = AppInfo;
    // A nested part with no root mark; its entries describe the program and machine, not the
    // picture.
    static constexpr auto List = MemberList(Field("name", &T::Name), Field("core_version", &T::CoreVersion),
                                            Field("os", &T::Os), Field("threads", &T::Threads));
};

template <>
struct Members<SourceInfo> {
    using T = SourceInfo;
    // The pairs width and height, original_width and original_height are stored side by side, and
    // neither is computed from the other here. The code filling the struct must set both pairs.
    static constexpr auto List = MemberList(
        Field("file_name", &T::FileName), Field("sha256", &T::Sha256), Field("size", &T::Size),
        Field("format", &T::Format), Field("width", &T::Width), Field("height", &T::Height),
        Field("original_width", &T::OriginalWidth), Field("original_height", &T::OriginalHeight),
        Field("raw_half_size", &T::RawHalfSize), Field("exif_orientation", &T::ExifOrientation),
        Field("auto_rotation_deg", &T::AutoRotationDeg), Field("orientation_decision", &T::OrientationDecision),
        Field("camera", &T::Camera), Field("decoder", &T::Decoder), Field("raw_render", &T::RawRender));
};

template <>
struct Members<CameraInfo> {
    using T = CameraInfo;
    // The name shutter_s is bound to the member Shutter, so the unit suffix exists only in the
    // JSON. A search for the member name alone will miss it.
    static constexpr auto List =
        MemberList(Field("make", &T::Make), Field("model", &T::Model), Field("iso", &T::Iso),
                   Field("shutter_s", &T::Shutter), Field("aperture", &T::Aperture), Field("focal_mm", &T::FocalMm),
                   Field("taken", &T::Taken), Field("camera_wb", &T::CameraWb));
};

template <>
struct Members<RawRenderRecipe> {
    using T = RawRenderRecipe;
    // Despite the ending of its name, this type is not a root and is unrelated to the Recipe
    // table; CoreJson's public functions won't accept it.
    static constexpr auto List = MemberList(Field("exposure_ev", &T::ExposureEv), Field("tone_curve", &T::ToneCurve),
                                            Field("gain_table_map", &T::GainTableMap));
};

template <>
struct Members<AnalysisInfo> {
    using T = AnalysisInfo;
    // The JSON name "face" is bound to FaceBox, so the two names differ by more than spelling
    // style. T::ShotScore is qualified and therefore means the data member, not the type of the
    // same name.
    static constexpr auto List =
        MemberList(Field("face", &T::FaceBox), Field("face_score", &T::FaceScore), Field("face_count", &T::FaceCount),
                   Field("sheet", &T::Sheet), Field("gate", &T::Gate), Field("metrics", &T::Metrics),
                   Field("checks", &T::Checks), Field("landmark_presence", &T::LandmarkPresence),
                   Field("shot_score", &T::ShotScore), Field("notes", &T::Notes));
};

template <>
struct Members<SheetInfo> {
    using T = SheetInfo;
    // The name cells also occurs in LayoutDump's table, bound there to a different struct's
    // member.
    static constexpr auto List =
        MemberList(Field("is_sheet", &T::IsSheet), Field("similar_faces", &T::SimilarFaces), Field("cells", &T::Cells),
                   Field("how", &T::How), Field("region", &T::Region));
};

template <>
struct Members<GateInfo> {
    using T = GateInfo;
    // The name head_px occurs in the tables of GeometryInfo and ProcessSummary too. Each is a
    // separate stored value, and nothing here keeps them equal.
    static constexpr auto List =
        MemberList(Field("level", &T::Level), Field("head_px", &T::HeadPx), Field("megapixels", &T::Megapixels),
                   Field("raw_recommended", &T::RawRecommended), Field("messages", &T::Messages));
};

template <>
struct Members<GeometryInfo> {
    using T = GeometryInfo;
    // The entries crown, crown_skull and crown_mode are independent. Leaving one out would still
    // compile, yet that value would vanish from a written recipe without notice.
    static constexpr auto List =
        MemberList(Field("master_from_source", &T::MasterFromSource), Field("roll_corrected_deg", &T::RollCorrectedDeg),
                   Field("scale", &T::Scale), Field("chin", &T::Chin), Field("crown", &T::Crown),
                   Field("crown_skull", &T::CrownSkull), Field("hair_top_y", &T::HairTopY),
                   Field("crown_mode", &T::CrownMode), Field("eye_mid", &T::EyeMid), Field("head_px", &T::HeadPx),
                   Field("frame_box_head_units", &T::FrameBoxHeadUnits), Field("source_bottom_y", &T::SourceBottomY),
                   Field("head_clipped_top", &T::HeadClippedTop), Field("head_outside_frac", &T::HeadOutsideFrac));
};

template <>
struct Members<ModelRef> {
    using T = ModelRef;
    // Shares its three names with ModelEntry but not its table, so a rename there has to be
    // repeated here if references and manifest are to keep the same wording.
    static constexpr auto List =
        MemberList(Field("id", &T::Id), Field("version", &T::Version), Field("sha256", &T::Sha256));
};

template <>
struct Members<MatteInfo> {
    using T = MatteInfo;
    // The names mode and hair_plus_auto also stand in MatteOptions. Here they are members of
    // MatteInfo itself, next to the options entry, so both places must be filled.
    static constexpr auto List = MemberList(Field("mode", &T::Mode), Field("models", &T::Models),
                                            Field("refine_size", &T::RefineSize), Field("vit_tiles", &T::VitTiles),
                                            Field("vit_pixels", &T::VitPixels), Field("hair_frizz", &T::HairFrizz),
                                            Field("hair_plus_auto", &T::HairPlusAuto), Field("options", &T::Options));
};

template <>
struct Members<RetouchInfo> {
    using T = RetouchInfo;
    // The biometric_safe flag is stored, not worked out from params on writing; changing params
    // alone leaves the old flag and reasons in the document.
    static constexpr auto List =
        MemberList(Field("params", &T::Params), Field("biometric_safe", &T::BiometricSafe),
                   Field("synthetic_edits", &T::SyntheticEdits), Field("reasons", &T::Reasons));
};

template <>
struct Members<MasterInfo> {
    using T = MasterInfo;
    static constexpr auto List =
        MemberList(Field("file", &T::File), Field("format", &T::Format), Field("width", &T::Width),
                   Field("height", &T::Height), Field("sha256", &T::Sha256));
};

template <>
struct Members<OutputInfo> {
    using T = OutputInfo;
    // The entries dpi and effective_dpi are kept apart, as are compliance and report; the table
    // links neither pair.
    static constexpr auto List = MemberList(
        Field("spec", &T::Spec), Field("file", &T::File), Field("width", &T::Width), Field("height", &T::Height),
        Field("dpi", &T::Dpi), Field("background", &T::Background), Field("head_mm", &T::HeadMm),
        Field("effective_dpi", &T::EffectiveDpi), Field("compliance", &T::Compliance), Field("report", &T::Report));
};

template <>
struct Members<ModelManifest> {
    using T = ModelManifest;
    static constexpr auto List =
        MemberList(Field("manifest_version", &T::ManifestVersion), Field("models", &T::Models));
};

template <>
struct Members<ModelEntry> {
    using T = ModelEntry;
    // The entries sha256 and upstream_sha256 are distinct, as are source_url and upstream_url.
    // Swapping two pointers of the same type would compile and exchange the values in both
    // directions, so a round trip wouldn't reveal it.
    static constexpr auto List = MemberList(
        Field("id", &T::Id), Field("file", &T::File), Field("version", &T::Version), Field("sha256", &T::Sha256),
        Field("size", &T::Size), Field("license", &T::License), Field("source_url", &T::SourceUrl),
        Field("upstream_url", &T::UpstreamUrl), Field("upstream_sha256", &T::UpstreamSha256),
        Field("license_evidence", &T::LicenseEvidence), Field("derived_from", &T::DerivedFrom),
        Field("derive", &T::Derive), Field("note", &T::Note), Field("required", &T::Required));
};

// Described by a table but not marked as a root, so CoreJson's public functions reject it.
template <>
struct Members<ProcessSummary> {
    using T = ProcessSummary;
    static constexpr auto List = MemberList(
        Field("input", &T::Input), Field("status", &T::Status), Field("error", &T::Error), Field("format", &T::Format),
        Field("source_px", &T::SourcePx), Field("gate", &T::Gate), Field("head_px", &T::HeadPx),
        Field("master_px", &T::MasterPx), Field("compliance", &T::Compliance), Field("outputs", &T::Outputs),
        Field("shot_score", &T::ShotScore), Field("shot_reasons", &T::ShotReasons), Field("timings_ms", &T::TimingsMs),
        Field("total_ms", &T::TotalMs));
};

template <>
struct Members<LayoutDump> {
    using T = LayoutDump;
    // Like ProcessSummary, not a root. The unit is part of names such as paper_w_mm, so a change
    // of unit calls for a new name.
    static constexpr auto List =
        MemberList(Field("paper", &T::Paper), Field("paper_w_mm", &T::PaperWMm), Field("paper_h_mm", &T::PaperHMm),
                   Field("dpi", &T::Dpi), Field("gap_x", &T::GapX), Field("gap_y", &T::GapY), Field("cells", &T::Cells),
                   Field("warnings", &T::Warnings), Field("reference_rects_mm", &T::ReferenceRectsMm));
};

template <>
struct Members<Cell> {
    using T = Cell;
    // Order matters only for the written text, where size_id comes first.
    static constexpr auto List = MemberList(Field("size_id", &T::SizeId), Field("x", &T::X), Field("y", &T::Y),
                                            Field("w", &T::W), Field("h", &T::H), Field("rotated", &T::Rotated));
};

}  // namespace velmaro::contract

namespace velmaro {

// The general IsCoreRoot is false, and CoreRoot asks for this mark together with a described type.
// A table alone therefore doesn't make a document. The marks sit in velmaro, outside contract,
// because a specialisation must be declared in a namespace enclosing its template.
template <>
inline constexpr bool IsCoreRoot<ScoreConfig> = true;
template <>
inline constexpr bool IsCoreRoot<ModelManifest> = true;
template <>
inline constexpr bool IsCoreRoot<Recipe> = true;
template <>
inline constexpr bool IsCoreRoot<ComplianceReport> = true;

}  // namespace velmaro
