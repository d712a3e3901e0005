/*
 * Turns the embedded manifest document into a ModelManifest and finds entries by id. A missing
 * document, one that reads as nothing and an unknown id each raise a different error type.
 */
#include "core/contracts/ModelManifest.h"

#include <sstream>

#include "base/Errors.h"
#include "core/contracts/Contracts.h"
#include "core/contracts/CoreJson.h"

namespace velmaro {

ModelManifest ModelManifest::LoadEmbedded(const ResourceLookup& resources) {
    std::optional<std::string_view> document = resources("Velmaro.Core.Models.models.json");
    if (!document) throw InvalidOperationError("models.json gömülü değil");
    std::istringstream stream{std::string(*document)};
    std::optional<ModelManifest> manifest = CoreJson::FromStream<ModelManifest>(stream);
    if (!manifest) throw InvalidDataError("models.json boş");
    return std::move(*manifest);
}

// The reference points into Models, so it must not outlive the manifest or a change to that list.
const ModelEntry& ModelManifest::Get(std::string_view id) const {
    for (const ModelEntry& entry : Models) {
        if (static_cast<const std::string&>(entry.Id) == id) return entry;
    }
    throw NotFoundError("model yok: " + std::string(id));
}

}  // namespace velmaro
