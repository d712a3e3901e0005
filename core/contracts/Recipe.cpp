/*
 * Reads and writes recipes and gives checked access to their fixed-length lists. FromJson parses
 * first, then tests schema, version and file names in that order, so a recipe it returns has
 * passed all three. List lengths are tested only when an ...Array() accessor is called, and ToJson
 * writes without any of these tests.
 */
#include "core/contracts/Recipe.h"

#include "core/contracts/BareFileName.h"
#include "core/contracts/Contracts.h"
#include "core/contracts/CoreJson.h"
#include "core/contracts/FixedLength.h"
#include "platform/RuntimeIdentifier.h"

namespace velmaro {

std::string CoreLibraryVersion() {
    return VELMARO_CORE_VERSION;
}

std::string RuntimeId() {
    return platform::RuntimeIdentifier();
}

// An absent list stays absent, but a present one must hold exactly four values; three would throw
// instead of giving a partly filled array.
std::optional<std::array<float, 4>> CameraInfo::CameraWbArray() const {
    if (!CameraWb) return std::nullopt;
    return ExactlyN<4>(*CameraWb, "camera_wb");
}

std::optional<std::array<int32_t, 4>> SheetInfo::RegionArray() const {
    if (!Region) return std::nullopt;
    return ExactlyN<4>(*Region, "region");
}

std::optional<std::array<double, 4>> AnalysisInfo::FaceBoxArray() const {
    if (!FaceBox) return std::nullopt;
    return ExactlyN<4>(*FaceBox, "face");
}

// Unlike the optional lists above, a null or missing list reads as empty here and therefore
// throws: 0 values found where 6 are needed.
std::array<double, 6> GeometryInfo::MasterFromSourceArray() const {
    return ExactlyN<6>(MasterFromSource.Get(), "master_from_source");
}
std::array<double, 2> GeometryInfo::ChinArray() const {
    return ExactlyN<2>(Chin.Get(), "chin");
}
std::array<double, 2> GeometryInfo::CrownArray() const {
    return ExactlyN<2>(Crown.Get(), "crown");
}
std::array<double, 2> GeometryInfo::CrownSkullArray() const {
    return ExactlyN<2>(CrownSkull.Get(), "crown_skull");
}
std::array<double, 2> GeometryInfo::EyeMidArray() const {
    return ExactlyN<2>(EyeMid.Get(), "eye_mid");
}
std::array<double, 3> GeometryInfo::FrameBoxHeadUnitsArray() const {
    return ExactlyN<3>(FrameBoxHeadUnits.Get(), "frame_box_head_units");
}

std::array<int32_t, 2> MatteInfo::RefineSizeArray() const {
    return ExactlyN<2>(RefineSize.Get(), "refine_size");
}

namespace {

// File names in a recipe may come back from a shared archive folder; only bare names
// are accepted, so that joining one to a folder cannot leave that folder.
void CheckFileNames(const Recipe& recipe) {
    // A null name reads as empty text and still goes to the check; only an absent report skips it.
    RequireBareFileName(recipe.Source.FileName, "source.file_name");
    RequireBareFileName(recipe.Master.File, "master.file");
    for (const OutputInfo& output : recipe.Outputs) {
        RequireBareFileName(output.File, "outputs.file");
        if (output.Report) RequireBareFileName(*output.Report, "outputs.report");
    }
}

}  // namespace

std::string Recipe::ToJson(const Recipe& recipe) {
    return CoreJson::ToText(recipe);
}

Recipe Recipe::FromJson(std::string_view text) {
    std::optional<Recipe> recipe = CoreJson::FromText<Recipe>(text);
    if (!recipe) throw InvalidDataError("tarif boş");
    if (recipe->Schema != SchemaId) throw InvalidDataError("tarif değil: " + recipe->Schema.Get());
    // Equal and lower versions pass: with SupportedVersion 1, a recipe of version 1 is read and
    // one of version 2 is refused.
    if (recipe->SchemaVersion > SupportedVersion) {
        throw NotSupportedError("tarif şeması " + std::to_string(recipe->SchemaVersion) + " bu sürümden yeni (" +
                                std::to_string(SupportedVersion) + ")");
    }
    CheckFileNames(*recipe);
    return std::move(*recipe);
}

}  // namespace velmaro
