#include "core/contracts/ScoreConfig.h"

#include <sstream>
#include <string>

#include "base/Errors.h"
#include "core/contracts/Contracts.h"
#include "core/contracts/CoreJson.h"

namespace velmaro {

const ScoreConfig& ScoreConfig::Default() {
    // A function-local static is initialised once under the compiler's guard; when
    // the initialisation throws, the next call runs it again.
    static const ScoreConfig config = LoadEmbedded();
    return config;
}

ScoreConfig ScoreConfig::LoadEmbedded(const ResourceLookup& resources) {
    std::optional<std::string_view> document = resources("Velmaro.Core.Analyze.scoring.json");
    if (!document) throw InvalidOperationError("scoring.json gömülü değil");
    std::istringstream stream{std::string(*document)};
    std::optional<ScoreConfig> config = CoreJson::FromStream<ScoreConfig>(stream);
    if (!config) throw InvalidDataError("scoring.json boş");
    return std::move(*config);
}

double ScoreConfig::P(std::string_view key) const {
    if (const double* value = Params.Find(key)) return *value;
    throw NotFoundError("puan parametresi yok: " + std::string(key));
}

}  // namespace velmaro
