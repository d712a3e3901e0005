#include "core/specs/SpecDb.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "core/contracts/CoreJson.h"
#include "core/contracts/Errors.h"
#include "core/specs/SpecContracts.h"

namespace velmaro {
namespace {

constexpr std::string_view ResourceName = "Velmaro.Core.Specs.specs.json";

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Ordinal comparison ignoring ASCII letter case only; the process locale plays no part.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace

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
        if (EqualsIgnoringAsciiCase(preset.Id, id)) {
            if (!preset.Spec.IsNull()) resolved = preset.Spec;
            break;
        }
    }
    for (const PhotoSpec& spec : file_.Specs) {
        if (EqualsIgnoringAsciiCase(spec.Id, resolved)) return &spec;
    }
    return nullptr;
}

const PhotoSpec& SpecDb::Get(std::string_view id) const {
    if (const PhotoSpec* spec = TryGet(id)) return *spec;
    std::string known;
    auto add = [&](const std::string& each) { known += (known.empty() ? "" : ", ") + each; };
    for (const SpecPreset& preset : file_.Presets) add(preset.Id);
    for (const PhotoSpec& spec : file_.Specs) add(spec.Id);
    throw NotFoundError("Bilinmeyen ölçü: " + std::string(id) + " (var olanlar: " + known + ")");
}

std::string SpecDb::DisplayId(std::string_view specId) const {
    for (const SpecPreset& preset : file_.Presets) {
        bool covers = std::find(preset.Covers.begin(), preset.Covers.end(), specId) != preset.Covers.end();
        if (covers || preset.Id == specId) return preset.Id.IsNull() ? std::string(specId) : preset.Id.Get();
    }
    return std::string(specId);
}

}  // namespace velmaro
