#pragma once

// Checks one composed photo against its photo specification and the biometric
// photo rules it follows, item by item, into a compliance report. Stateless.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/analyze/FaceAnalysis.h"
#include "core/compose/Composer.h"
#include "core/contracts/ComplianceReport.h"
#include "core/contracts/Recipe.h"
#include "core/specs/PhotoSpec.h"

namespace velmaro::compose {

class Compliance {
public:
    // The recipe must carry its geometry, develop and retouch parts.
    static ComplianceReport Evaluate(const PhotoSpec& spec, std::string_view displayId,
                                     const analyze::FaceAnalysis& analysis, const Recipe& recipe,
                                     const ComposeResult& composed);

    // 0 "pass", 1 "warn", 2 "fail", anything else "manual".
    static std::string Lvl(int32_t level);
};

// The two files of a report beside its JPEG: "<id>_uyum.json" and "<id>_uyum.txt".
struct ComplianceFiles {
    static std::string JsonName(std::string_view specId) { return std::string(specId) + "_uyum.json"; }
    static std::string TextName(std::string_view specId) { return std::string(specId) + "_uyum.txt"; }
    // Writes both (UTF-8, no byte-order mark), replacing earlier ones, in that order;
    // file-system failures pass through.
    static void Write(const ComplianceReport& report, const std::filesystem::path& folder, std::string_view specId);
};

}  // namespace velmaro::compose
