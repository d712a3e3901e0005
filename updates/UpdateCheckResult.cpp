/*
 * Turns the outcome of an update check into text: a Turkish message for the operator and a
 * one-line dump of the fields, with the status names shared through NameOf.
 */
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
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "UpToDate";
}

std::optional<std::string> UpdateCheckResult::Message(std::string_view currentVersion) const {
    switch (Status) {
        case UpdateCheckStatus::UpToDate:
        // The operator is told the same in both cases; only Status keeps them apart.
        case UpdateCheckStatus::NoRelease: return "Velmaro güncel (sürüm " + std::string(currentVersion) + ").";
        case UpdateCheckStatus::Network:
            return "Güncelleme sunucusuna şu an ulaşılamadı. İnternet bağlantınız gelince kendiliğinden yeniden "
                   "denenecek.";
        case UpdateCheckStatus::Invalid:
        case UpdateCheckStatus::ForeignUrl:
            return "Güncelleme bilgisi doğrulanamadı; güvenliğiniz için hiçbir şey indirilmedi. Biraz sonra yeniden "
                   "deneyin, sürerse bize yazın.";
        case UpdateCheckStatus::NoFileForPlatform:
            // Manifest is optional even under this status, so the version is left empty when there
            // is none.
            return "Velmaro " + (Manifest ? Manifest->Version : std::string()) +
                   " yayımlandı; bu bilgisayar için paketi çok yakında hazır olacak.";
        case UpdateCheckStatus::Available: break;
    }
    return std::nullopt;
}

std::string UpdateCheckResult::ToString() const {
    std::string text = "UpdateCheckResult { Status = " + std::string(NameOf(Status));
    // Absent optionals print as nothing after the "=", here and for File and Detail.
    text += ", Manifest = " + (Manifest ? "UpdateManifest " + Manifest->Version : std::string());
    text += ", File = " + (File ? "UpdateFile " + File->Url : std::string());
    text += ", Detail = " + Detail.value_or("");
    // This is computed, not stored: it prints False for status Available when Manifest or File is
    // absent.
    text += std::string(", IsAvailable = ") + (IsAvailable() ? "True" : "False") + " }";
    return text;
}

}  // namespace velmaro::updates
