#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "archive/BufferPolicyNames.h"

namespace velmaro::app {

// The user's settings, kept as "ayarlar.json" in the application data folder.
// The job mover reads the same file for its archive and buffer keys, so its
// written form (member order, CR LF, UTF-8 without escapes) is fixed.
struct AppSettings {
    static constexpr std::string_view FileName = "ayarlar.json";

    std::string ArchiveRoot;
    std::string StudioCode = "TST";
    std::string OutputDir;
    std::optional<std::string> ArchiveId;
    std::string BufferDir;
    archive::BufferPolicy BufferPolicy = archive::BufferPolicy::Keep;
    double FifoQuotaGb = 500;
    std::optional<std::string> HotFolder;
    std::optional<std::string> Theme;
    std::optional<std::string> Printer;
    bool LanJobNumbers = true;
    std::optional<std::string> LanKey;
    bool AutoDownloadUpdates = true;

    // Not stored: set when the file of this run could not be read. Its text
    // is the warning for the operator. A damaged file has been moved aside
    // under a time-stamped name; an unreadable one is left where it is. In
    // either case no automatic save writes over the user's settings and no
    // new LAN key is made in this run.
    std::optional<std::string> LoadProblem;

    bool operator==(const AppSettings&) const = default;

    // Reads "<data folder>/ayarlar.json" (VelmaroPaths::Dir() without an
    // argument). Never throws: a missing file gives the defaults; a damaged or
    // unreadable one keeps what was read before the fault, logs "ayarlar
    // okunamadı: <message>" and sets LoadProblem. The resolved paths are
    // filled in after every load.
    static AppSettings Load();
    static AppSettings Load(const std::filesystem::path& dataFolder);

    // Writes the file atomically. Failures are logged as "ayarlar yazılamadı:
    // <message>" and give false; the old file then stays as it was.
    bool Save() const;
    bool Save(const std::filesystem::path& dataFolder) const;
    // The saves the program makes on its own (archive id learned, printer
    // used, LAN key made): skipped, giving false, after a failed load.
    bool SaveAutomatic() const;
    bool SaveAutomatic(const std::filesystem::path& dataFolder) const;
    bool MayCreateLanKey() const { return !LoadProblem; }

    // The file's bytes for these settings.
    std::string ToJson() const;

    // The user's documents folder: what the desktop reports when it is an
    // absolute path, else "<home>/Documents", else the data folder.
    static std::filesystem::path Docs();
};

}  // namespace velmaro::app
