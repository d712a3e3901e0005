/*
 * Declares the adapter through which the archive window's view-models reach archive, package,
 * printer and settings data without knowing the service container. It stores nothing but a
 * reference to the container, so its answers follow the container's current state. Callers can ask
 * Closed first, since several other calls need an open archive.
 */
#pragma once

#include "app/services/AppServices.h"
#include "app/viewmodels/ArchivePort.h"

namespace velmaro::app::workflow {

// The archive window's port over the service container: its open archive,
// packages, printers and settings, and the archive service's work on filed jobs.
class ArchiveAccess : public vm::IArchivePort {
public:
    // The container is borrowed, not owned, and must outlive this object.
    explicit ArchiveAccess(AppServices& services) : services_(services) {}

    std::optional<std::string> Closed() const override;
    vm::ArchiveSearch Search(const archive::ArchiveQuery& query) override;
    QImage Thumbnail(const archive::JobRow& row) override;
    QImage CardPhoto(const std::filesystem::path& folder) override;
    app::OutputResult Reprint(const archive::JobRow& row, const PackageDef& package, int copies, bool toPdf,
                              const std::optional<std::string>& printer) override;
    // Also drops the job's cached picture from the data folder.
    bool DeleteJob(const archive::JobRow& row, const std::string& reason) override;
    std::optional<archive::JobRow> Get(const std::string& jobNo) override;
    ArchiveService::JobDetail Detail(const archive::JobRow& row) override;
    std::string Placement(const archive::JobRow& row) override;
    void OpenFolder(const std::filesystem::path& folder) override;
    std::vector<PackageDef> Packages() override;
    std::vector<std::string> PrinterNames() override;
    std::optional<std::string> SavedPrinter() override;
    // Hands out the container's own settings, so edits take effect in place; Reopen then works
    // with the edited values.
    AppSettings& Settings() override { return services_.Settings; }
    vm::ArchiveOpened Reopen() override;
    archive::RepairReport Repair() override;
    bool ExerciseTestJob() override;
    // The caller shares ownership, so its specifications stay valid even if the container later
    // replaces its own pointer.
    std::shared_ptr<const SpecDb> Specs() override { return services_.Specs; }
    std::vector<ArchiveService::DigitalFile> PrepareDigital(const archive::JobRow& row, const std::string& specId,
                                                            int quality, bool withPng,
                                                            const std::string& subFolder) override;
    void AddDelivery(const archive::JobRow& row, const archive::DeliveryEntry& entry) override;

private:
    AppServices& services_;
};

}  // namespace velmaro::app::workflow
