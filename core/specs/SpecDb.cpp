/*
 * Loads the compiled-in specification document and answers lookups by id. LoadEmbedded turns the
 * bytes into a SpecFile that the SpecDb then owns; TryGet resolves a preset to its specification,
 * and Get builds on it. DisplayId goes the other way, from a specification to the preset that
 * shows it.
 */
#include "core/specs/SpecDb.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <sstream>

#include "base/AsciiText.h"
#include "base/Errors.h"
#include "core/contracts/CoreJson.h"
#include "core/specs/SpecContracts.h"

namespace velmaro {
namespace {

constexpr std::string_view ResourceName = "Velmaro.Core.Specs.specs.json";

}  // namespace

namespace embedded {
extern const unsigned char SpecsJson[];
// The size is a separate symbol because sizeof cannot be applied to an array declared without its
// length.
extern const std::size_t SpecsJsonSize;
}  // namespace embedded

std::optional<std::string_view> SpecDb::FindEmbedded(std::string_view name) {
    if (name != ResourceName) return std::nullopt;
    // A view of static data, not a copy, so it stays valid for the whole run.
    return std::string_view(reinterpret_cast<const char*>(embedded::SpecsJson), embedded::SpecsJsonSize);
}

SpecDb SpecDb::LoadEmbedded(const ResourceLookup& resources) {
    std::optional<std::string_view> document = resources(ResourceName);
    if (!document) throw InvalidOperationError("specs.json gömülü değil");
    std::istringstream stream{std::string(*document)};
    std::optional<SpecFile> file = CoreJson::FromStream<SpecFile>(stream);
    if (!file) throw InvalidDataError("specs.json boş");
    return SpecDb(std::move(*file));
}

const PhotoSpec* SpecDb::TryGet(std::string_view id) const {
    std::string_view resolved = id;
    for (const SpecPreset& preset : file_.Presets) {
        if (ascii::EqualsIgnoringCase(preset.Id, id)) {
            // A matching preset without a spec leaves the given id to be searched among the
            // specifications.
            if (!preset.Spec.IsNull()) resolved = preset.Spec;
            break;
        }
    }
    for (const PhotoSpec& spec : file_.Specs) {
        // The pointer leads into file_ and must not outlive this SpecDb.
        if (ascii::EqualsIgnoringCase(spec.Id, resolved)) return &spec;
    }
    return nullptr;
}

const PhotoSpec& SpecDb::Get(std::string_view id) const {
    if (const PhotoSpec* spec = TryGet(id)) return *spec;
    std::string known;
    auto add = [&](const std::string& each) { known += (known.empty() ? "" : ", ") + each; };
    for (const SpecPreset& preset : file_.Presets)
        add(preset.Id);
    for (const PhotoSpec& spec : file_.Specs)
        add(spec.Id);
    throw NotFoundError("Bilinmeyen ölçü: " + std::string(id) + " (var olanlar: " + known + ")");
}

std::string SpecDb::DisplayId(std::string_view specId) const {
    for (const SpecPreset& preset : file_.Presets) {
        bool covers = std::find(preset.Covers.begin(), preset.Covers.end(), specId) != preset.Covers.end();
        // A preset without an id can still cover the specification; the given id is then returned.
        if (covers || preset.Id == specId) return preset.Id.IsNull() ? std::string(specId) : preset.Id.Get();
    }
    return std::string(specId);
}

}  // namespace velmaro
