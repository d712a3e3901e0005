#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "archive/BufferPolicyNames.h"

namespace velmaro::archive {

// What the job mover works with, taken from the user's settings.
struct MoverOptions {
    std::filesystem::path BufferDir;  // absolute, never empty
    std::optional<std::string> Root;
    std::optional<std::string> ArchiveId;
    BufferPolicy Policy = BufferPolicy::Keep;
    std::int64_t FifoQuotaBytes = 500'000'000'000;
    bool operator==(const MoverOptions&) const = default;
};

// The job mover's keys of the settings file "ayarlar.json" in the data folder.
// Both programs resolve the buffer folder here, so that they agree on it.
struct MoverSettings {
    static constexpr const char* FileName = "ayarlar.json";
    static constexpr const char* DefaultBufferName = "tampon";
    static constexpr std::int64_t DefaultQuotaGb = 500;

    // Options from the settings file's bytes (a UTF-8 byte-order mark is
    // skipped). A key whose value has another JSON kind keeps its default; a
    // negative or non-finite quota is invalid and keeps the default too. A
    // relative buffer folder is taken relative to the data folder. A document
    // that is not JSON raises InvalidDataError.
    static MoverOptions Parse(std::string_view bytes, const std::filesystem::path& dataFolder);
    // The defaults: buffer "tampon" in the data folder, no root, Keep, 500 GB.
    static MoverOptions Defaults(const std::filesystem::path& dataFolder);
    // The buffer folder that a settings text names, made absolute against the
    // data folder; the default folder for an empty or missing text.
    static std::filesystem::path ResolveBufferDir(const std::optional<std::string>& text,
                                                  const std::filesystem::path& dataFolder);
    // Gigabytes to bytes: truncated, saturating at the largest 64-bit value;
    // nothing for a negative or non-finite value.
    static std::optional<std::int64_t> QuotaBytes(double gigabytes);
};

}  // namespace velmaro::archive
