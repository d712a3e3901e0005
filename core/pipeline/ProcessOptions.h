#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/compose/Composer.h"
#include "core/contracts/MatteOptions.h"
#include "core/contracts/RetouchParams.h"
#include "core/develop/DevelopOptions.h"
#include "core/import/ImportOptions.h"

namespace velmaro::pipeline {

// What one run of the processor makes, and how.
struct ProcessOptions {
    std::vector<std::string> Specs;  // photo-specification or preset ids, in this order
    std::string OutDir;              // parent of the photo's output folder
    std::optional<MatteOptions> Matte;
    std::optional<RetouchParams> Retouch;
    std::optional<compose::ComposeOptions> Compose;
    std::optional<develop::DevelopOptions> Develop;
    std::optional<imports::ImportOptions> Import;
    double MasterMaxHeadPx = 900;
    double MasterTopHeads = 0.3;
    double MasterBottomHeads = 1.6;
    double MasterWidthHeads = 2.4;
    bool WriteMaster = true;    // the master PNG and the recipe file
    bool WriteOutputs = true;   // JPEGs and compliance files per photo specification
    bool AllowRedGate = false;  // official file names even when printing is blocked
    bool AutoOrient = true;
    bool KeepEditBase = true;

    bool operator==(const ProcessOptions&) const = default;
};

}  // namespace velmaro::pipeline
