#pragma once

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/AppSettings.h"
#include "app/services/ArchiveService.h"
#include "app/services/PackageCatalog.h"
#include "archive/DeliveryEntry.h"
#include "archive/JobArchiveTypes.h"
#include "core/specs/SpecDb.h"

// What the archive window and the digital delivery need of the filed jobs.
// The program wires it to the service container; the view-models call the
// blocking operations on their workers only.
namespace velmaro::app::vm {

// One search's rows with what the status line tells about it.
struct ArchiveSearch {
    std::vector<archive::JobRow> Rows;
    double Ms = 0;
    int64_t Count = 0;  // jobs in the archive
    std::optional<std::filesystem::path> Base;
};

// The archive after the settings named another one.
struct ArchiveOpened {
    std::optional<std::string> Error;  // why it did not open
    std::string Base;                  // where it is (the root as set when it is not reached)
};

class IArchivePort {
public:
    virtual ~IArchivePort() = default;

    // Why there is no open archive ("arşiv açık değil" without a reason); none while it is open.
    virtual std::optional<std::string> Closed() const = 0;
    // Blocking: these run on a worker.
    virtual ArchiveSearch Search(const archive::ArchiveQuery& query) = 0;
    virtual QImage Thumbnail(const archive::JobRow& row) = 0;
    // The first composed photo of the job folder; a null image when there is none.
    virtual QImage CardPhoto(const std::filesystem::path& folder) = 0;
    virtual app::OutputResult Reprint(const archive::JobRow& row, const PackageDef& package, int copies, bool toPdf,
                                      const std::optional<std::string>& printer) = 0;
    // Deletes the job everywhere it can; true when the archive root was reached.
    virtual bool DeleteJob(const archive::JobRow& row, const std::string& reason) = 0;

    // Quick: these run on the interface thread.
    // The job of that number; none without an open archive.
    virtual std::optional<archive::JobRow> Get(const std::string& jobNo) = 0;
    virtual ArchiveService::JobDetail Detail(const archive::JobRow& row) = 0;
    // Where the job lies ("yerel", the archive root); empty when that cannot be said.
    virtual std::string Placement(const archive::JobRow& row) = 0;
    virtual void OpenFolder(const std::filesystem::path& folder) = 0;
    virtual std::vector<PackageDef> Packages() = 0;
    // The printer names once the printer list is ready; none while it is made or after it failed.
    virtual std::vector<std::string> PrinterNames() = 0;
    // The printer the program remembers.
    virtual std::optional<std::string> SavedPrinter() = 0;

    // The main window's archive menu.
    // The program's settings, which the archive-root dialog changes.
    virtual AppSettings& Settings() = 0;
    // Blocking: opens the archive the settings name now and logs the change.
    virtual ArchiveOpened Reopen() = 0;
    // Blocking: rebuilds the index from the job folders.
    virtual archive::RepairReport Repair() = 0;
    // Blocking: the scripted run's extra work on the archive's newest job
    // matching "deneme" (reprints, digital files), each logged; false when
    // there is no archive or no such job.
    virtual bool ExerciseTestJob() = 0;

    // The digital delivery.
    virtual std::shared_ptr<const SpecDb> Specs() = 0;
    // Blocking: the job's digital files into its folder's subFolder; quality 0 standard, 1 HQ, 2 super.
    virtual std::vector<ArchiveService::DigitalFile> PrepareDigital(const archive::JobRow& row,
                                                                    const std::string& specId, int quality,
                                                                    bool withPng, const std::string& subFolder) = 0;
    // Blocking: records a delivery on the job as the archive holds it now.
    virtual void AddDelivery(const archive::JobRow& row, const archive::DeliveryEntry& entry) = 0;
};

}  // namespace velmaro::app::vm
