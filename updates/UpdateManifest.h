#pragma once

#include "base/Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmaro::updates {

// One downloadable installer of a release.
struct UpdateFile {
    std::string Platform{};
    std::string Url{};
    std::int64_t Size = 0;
    std::string Sha256{};

    bool operator==(const UpdateFile&) const = default;
};

// The signed description of a release (the payload of an "update" envelope).
struct UpdateManifest {
    std::string Channel{};
    std::string Version{};
    std::int64_t PublishedAt = 0;  // carried, not evaluated
    std::int64_t Iat = 0;          // carried, not evaluated
    std::string NotesTr{};
    std::string NotesEn{};
    // Null entries, and a "files" member that is null, read as no entry.
    std::vector<UpdateFile> Files{};

    // Throws json::ReadError for a member of the wrong kind.
    static UpdateManifest FromJson(const json::Value& object);

    bool operator==(const UpdateManifest&) const = default;
};

}  // namespace velmaro::updates
