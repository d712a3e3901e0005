#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/contracts/EmbeddedResources.h"
#include "core/contracts/Nullable.h"

namespace velmaro {

// One model file of the model folder.
struct ModelEntry {
    Nullable<std::string> Id;
    Nullable<std::string> File;  // relative to the model folder, "/" as separator
    Nullable<std::string> Version;
    Nullable<std::string> Sha256;
    int64_t Size = 0;
    Nullable<std::string> License;
    std::optional<std::string> SourceUrl;
    std::optional<std::string> UpstreamUrl;
    std::optional<std::string> UpstreamSha256;
    std::optional<std::string> LicenseEvidence;
    std::optional<std::string> DerivedFrom;
    std::optional<std::string> Derive;
    std::optional<std::string> Note;
    bool Required = false;

    bool operator==(const ModelEntry&) const = default;
};

// The model manifest: which model files exist and what they are.
struct ModelManifest {
    int32_t ManifestVersion = 0;
    Nullable<std::vector<ModelEntry>> Models;

    bool operator==(const ModelManifest&) const = default;

    // The compiled-in manifest "Velmaro.Core.Models.models.json" (or the one the
    // lookup gives), read anew on every call.
    static ModelManifest LoadEmbedded(const ResourceLookup& resources = EmbeddedResources::Find);
    // The first entry whose id equals id exactly (case-sensitive); a not-found
    // error "model yok: <id>" when there is none.
    const ModelEntry& Get(std::string_view id) const;
};

}  // namespace velmaro
