#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/DateTimeOffset.h"

namespace velmaro::archive {

// The job mover's note ".arsivde.json" in a local job folder: the archive
// copy of this job was verified then, against this record hash.
struct MoverMarker {
    DateTimeOffset VerifiedAt;
    std::string ArchiveId;
    std::string TarifSha;
    std::int32_t Files = 0;
    std::int64_t Bytes = 0;

    bool operator==(const MoverMarker&) const = default;
};

struct Mover {
    static constexpr const char* MarkerFileName = ".arsivde.json";

    // The folder's marker; nothing when it is absent or cannot be understood.
    // A marker that may not be read raises AccessDeniedError.
    static std::optional<MoverMarker> ReadMarker(const std::filesystem::path& jobFolder);
    // The marker file's bytes: indented JSON, members in a fixed order, pure ASCII.
    static std::string MarkerJson(const MoverMarker& marker);
};

}  // namespace velmaro::archive
