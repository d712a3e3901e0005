#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/ArchiveFiles.h"
#include "archive/DeliveryEntry.h"

namespace velmaro::archive {

// The delivery log "gonderim.json" of a job folder.
class DeliveryLog {
public:
    static constexpr std::string_view FileName = "gonderim.json";

    // The entries, oldest first; empty when there is no log or it cannot be
    // understood. I/O errors are raised.
    static std::vector<DeliveryEntry> Read(const std::filesystem::path& jobFolder);

    // What Append did besides adding the entry.
    struct AppendResult {
        // A log that could not be understood was renamed to this file (kept
        // for the operator) and a new log started with the entry.
        std::optional<std::filesystem::path> MovedAside;

        bool operator==(const AppendResult&) const = default;
    };
    // Adds the entry at the end with a verified atomic write. Appends are
    // serialised within the process, so concurrent appends keep every entry.
    // File-system failures are raised as IoError and its kinds.
    static AppendResult Append(const std::filesystem::path& jobFolder, const DeliveryEntry& entry,
                               ArchiveFiles& files = SystemArchiveFiles());

    // The display label of a kind key; an unknown key is shown as it is.
    static std::string Kind(std::string_view kind);
    // "o•••@ornek.com": the first character, three bullets and the domain part.
    static std::string MaskEmail(std::string_view address);
};

}  // namespace velmaro::archive
