/*
 * Maps two exact resource names to byte arrays defined elsewhere and hands them out as text views
 * without copying. Other names give nothing, which ModelManifest::LoadEmbedded turns into an
 * error.
 */
#include "core/contracts/EmbeddedResources.h"

#include <cstddef>

namespace velmaro {
namespace embedded {
extern const unsigned char ScoringJson[];
extern const std::size_t ScoringJsonSize;
extern const unsigned char ModelsJson[];
extern const std::size_t ModelsJsonSize;
}  // namespace embedded

namespace {

// The size travels along because the bytes need not end in a zero.
std::string_view View(const unsigned char* bytes, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

}  // namespace

std::optional<std::string_view> EmbeddedResources::Find(std::string_view name) {
    if (name == "Velmaro.Core.Analyze.scoring.json") return View(embedded::ScoringJson, embedded::ScoringJsonSize);
    if (name == "Velmaro.Core.Models.models.json") return View(embedded::ModelsJson, embedded::ModelsJsonSize);
    return std::nullopt;
}

}  // namespace velmaro
