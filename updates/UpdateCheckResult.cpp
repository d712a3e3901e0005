#include "updates/UpdateCheckResult.h"

namespace velmaro::updates {

std::string_view NameOf(UpdateCheckStatus status) {
    switch (status) {
    case UpdateCheckStatus::UpToDate: return "UpToDate";
    case UpdateCheckStatus::Available: return "Available";
    case UpdateCheckStatus::NoRelease: return "NoRelease";
    case UpdateCheckStatus::Network: return "Network";
    case UpdateCheckStatus::Invalid: return "Invalid";
    case UpdateCheckStatus::ForeignUrl: return "ForeignUrl";
    case UpdateCheckStatus::NoFileForPlatform: return "NoFileForPlatform";
    }
    return "UpToDate";
}

std::string UpdateCheckResult::ToString() const {
    std::string text = "UpdateCheckResult { Status = " + std::string(NameOf(Status));
    text += ", Manifest = " + (Manifest ? "UpdateManifest " + Manifest->Version : std::string());
    text += ", File = " + (File ? "UpdateFile " + File->Url : std::string());
    text += ", Detail = " + Detail.value_or("");
    text += std::string(", IsAvailable = ") + (IsAvailable() ? "True" : "False") + " }";
    return text;
}

}  // namespace velmaro::updates
