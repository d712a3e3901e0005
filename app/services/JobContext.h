#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/services/PackageCatalog.h"
#include "archive/JobTarif.h"
#include "core/contracts/ComplianceReport.h"
#include "core/contracts/EditParams.h"
#include "core/contracts/OrderedMap.h"
#include "core/imaging/Bitmap.h"
#include "core/pipeline/ProcessResult.h"

namespace velmaro::app {

// The one open customer job: held by the workflow until the next job starts,
// changed by the job service on the caller's worker, one call at a time.
struct JobContext {
    std::string No;                     // "K7M-2418-0A", or for a person of a family "<family>-<n>"
    std::optional<std::string> Family;  // the family number of a multi-person card
    archive::JobTarif Row;              // the job record as last saved
    std::filesystem::path Folder;       // the job folder (local buffer or archive tree)
    PackageDef Package;
    std::string SourcePath;  // the chosen frame: on the card, or the "kaynak" copy after a resume
    std::string SourceName;
    OrderedMap<imaging::Bitmap> Outputs;      // composed photo per photo-specification id
    OrderedMap<ComplianceReport> Compliance;  // report per photo-specification id
    std::optional<std::string> Error;         // set by a failed Process, never cleared
    std::optional<pipeline::ProcessResult> Result;
    EditParams Edits = EditParams::None();
    double Ms = 0;
    int32_t Copies = 1;
    bool Dirty = false;

    // Some item of the package names a known biometric photo specification.
    bool Biometric(const SpecDb& specs) const;
    // "fail" when any report fails, else "warn" when any warns, else "pass".
    std::string Worst() const;
    // Every report allows official printing (also when there is none).
    bool PrintAllowed() const;
};

}  // namespace velmaro::app
