#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/services/JobContext.h"
#include "app/services/JobService.h"
#include "app/services/PackageCatalog.h"
#include "archive/DeliveryEntry.h"
#include "archive/JobArchive.h"
#include "archive/JobTarif.h"
#include "core/contracts/Recipe.h"
#include "core/imaging/Bitmap.h"

namespace velmaro::app {

// What the archive window and the digital-delivery dialog do with jobs that
// are already filed: thumbnails, details, re-cropping from the master copy,
// reprints and digital files. Stateless; every call runs on the caller's
// worker and reaches the archive, settings, specifications and printers
// through the service container.
class ArchiveService {
public:
    struct JobDetail {
        archive::JobRow Row;
        std::optional<archive::JobTarif> Tarif;
        std::optional<std::filesystem::path> Folder;
        std::optional<velmaro::Recipe> Recipe;
        std::vector<archive::DeliveryEntry> Deliveries;
        std::vector<archive::JobEvent> Events;  // newest first, at most 30

        bool operator==(const JobDetail&) const = default;
    };

    struct DigitalFile {
        std::string Label;
        std::filesystem::path Path;
        int32_t W = 0;
        int32_t H = 0;
        int64_t Bytes = 0;

        bool operator==(const DigitalFile&) const = default;
    };

    static constexpr int32_t ThumbnailSide = 240;

    // The job's cached thumbnail (240 pixels on the longer side), rebuilt from
    // its first composed photo or its master copy when the cache is older than
    // the job. Nothing when there is no picture or a file cannot be read.
    static std::optional<imaging::Bitmap> Thumbnail(const archive::JobRow& row);
    // Removes the job's cached thumbnail, if there is one.
    static void ForgetThumbnail(const std::string& jobNo);
    static JobDetail Detail(const archive::JobRow& row);
    // Shows the folder in the desktop's file manager; failures are only logged.
    static void OpenFolder(const std::filesystem::path& folder);
    // The filed job for a (possibly other) package: each photo from its file,
    // or cropped again from the master copy when the package needs a new one.
    static JobContext Prepare(const archive::JobRow& row, const PackageDef& package, int32_t copies);
    static OutputResult Reprint(const archive::JobRow& row, const PackageDef& package, int32_t copies, bool asPdf,
                                const std::optional<std::string>& printer);
    // The reprint's sheet name: base, or base-2, base-3… when the job folder's
    // "baski" or the output folder already holds a sheet of that name (two
    // reprints within one second).
    static std::string FreeSheetName(const std::filesystem::path& jobFolder, const std::filesystem::path& outputDir,
                                     const std::string& jobNo, const std::string& base);
    // quality: 0 standard, 1 HQ, 2 super.
    static std::vector<DigitalFile> PrepareDigital(const archive::JobRow& row, const std::string& specId,
                                                   int32_t quality, bool withPng, const std::string& subFolder);
};

}  // namespace velmaro::app
