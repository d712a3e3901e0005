#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/analyze/FaceAnalysis.h"
#include "core/compose/Composer.h"
#include "core/contracts/ComplianceReport.h"
#include "core/contracts/OrderedMap.h"
#include "core/contracts/ProcessSummary.h"
#include "core/contracts/Recipe.h"
#include "core/edit/EditBase.h"
#include "core/imaging/MasterImage.h"

namespace velmaro::pipeline {

// Everything one run built; after a caught failure, the parts made before it.
struct ProcessResult {
    ProcessSummary Summary;
    std::optional<velmaro::Recipe> Recipe;
    std::optional<analyze::FaceAnalysis> Analysis;
    std::optional<imaging::MasterImage> Master;
    OrderedMap<compose::ComposeResult> Composed;  // by photo-specification id as requested
    OrderedMap<ComplianceReport> Reports;
    std::shared_ptr<const edit::EditBase> EditBase;
    // Every file this run wrote (reports included), in writing order, also when it
    // ended in an error, so that the caller can remove what a failed run left.
    std::vector<std::string> WrittenFiles;
    // Things the operator should hear about that did not stop the run, such as a
    // JPEG that is still above its size limit at the lowest quality.
    std::vector<std::string> Warnings;
};

}  // namespace velmaro::pipeline
