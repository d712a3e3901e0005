#pragma once

#include "updates/UpdateManifest.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmaro::updates {

enum class UpdateCheckStatus { UpToDate = 0, Available, NoRelease, Network, Invalid, ForeignUrl, NoFileForPlatform };

std::string_view NameOf(UpdateCheckStatus status);

// The outcome of one update check. Checks never throw for network, HTTP, JSON or
// signature trouble; the status says what happened and Detail goes to the log.
struct UpdateCheckResult {
    UpdateCheckStatus Status = UpdateCheckStatus::UpToDate;
    std::optional<UpdateManifest> Manifest;
    std::optional<UpdateFile> File;
    std::optional<std::string> Detail;

    bool IsAvailable() const { return Status == UpdateCheckStatus::Available && Manifest && File; }
    // What the operator is told, for every status but Available (whose text
    // depends on what the update service does next).
    std::optional<std::string> Message(std::string_view currentVersion) const;
    // "UpdateCheckResult { Status = ..., Manifest = ..., File = ..., Detail = ..., IsAvailable = ... }"
    std::string ToString() const;

    bool operator==(const UpdateCheckResult&) const = default;
};

}  // namespace velmaro::updates
