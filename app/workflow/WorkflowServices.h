#pragma once

#include "app/services/AppServices.h"
#include "app/services/JobService.h"
#include "app/viewmodels/Ports.h"

namespace velmaro::app::workflow {

// The workflow's one service interface over the program's services: the
// archive and its numbers, card listing and import, packages, the job service
// with the edit render, and the update service. Every job the workflow holds
// carries the services' own record of it (vm::ServiceJob); each operation on a
// job first takes the workflow's package, copies and edits over, so a render
// that finished late never decides what is saved or printed.
class WorkflowServices : public vm::IWorkflowServices {
public:
    explicit WorkflowServices(AppServices& services) : services_(services), jobs_(services) {}

    std::optional<vm::StartupInfo> OpenArchive() override;
    std::optional<std::string> ArchiveError() const override;
    bool ArchiveOpen() const override;
    std::string ArchiveLine() const override;
    std::optional<vm::Boundary> GetBoundary() override;
    void SetBoundary(const vm::CardFrameInfo& newest) override;
    std::string ReserveNumber() override;
    bool IsDone(const std::string& jobNo) override;

    std::vector<vm::CardFrameInfo> ListFrames(const std::string& folder) override;
    bool ProcessorReady() override;
    std::unique_ptr<vm::IImportSession> CreateImport(const std::vector<vm::CardFrameInfo>& frames) override;

    std::vector<PackageDef> Packages() const override { return services_.Packages.Packages(); }
    std::string Summary(const PackageDef& package) const override;
    bool IsBiometric(const PackageDef& package) const override;
    int LayoutCells(const PackageDef& package) const override;
    SheetInfo PackageSheet(const PackageDef& package) const override;
    vm::SheetPlan Sheet(const PackageDef& package) const override;
    std::vector<vm::RecentJobInfo> RecentJobs(int n) override;

    vm::JobPtr Open(const PackageDef& package, int copies, const std::string& source,
                    const std::optional<std::string>& familyNo, const std::optional<int>& person) override;
    vm::JobFacts Process(const vm::JobPtr& job, vm::IImportSession* import, std::stop_token stop) override;
    vm::JobPtr Resume(const std::string& jobNo) override;
    void Discard(const std::string& jobNo) override;
    void Cancel(const vm::JobPtr& job, const std::string& reason) override;
    void SaveEdits(const vm::JobContext& snapshot) override;
    vm::RenderedEdits RenderEdits(const vm::JobContext& snapshot, const EditParams& edits) override;
    std::string EditSummary(const EditParams& edits) const override;
    QImage RenderPreview(const vm::JobContext& snapshot, bool cutLines, bool caption, int dpi) override;
    vm::OutputResult Output(const vm::JobContext& snapshot, vm::OutputKind kind,
                            const std::optional<std::string>& printer, const std::string& customer,
                            const std::string& phone, bool cutLines, bool caption) override;

    int UpdatePhase() const override;
    std::optional<std::string> UpdateVersion() const override;
    std::string UpdateNotes() const override;
    std::string Download() override;
    std::optional<std::string> PrepareAndLaunch() override;
    std::string CheckManual() override;

    // The archive's name of the card boundary.
    static constexpr const char* BoundaryName = "kart";

private:
    vm::JobPtr ViewOf(std::shared_ptr<vm::ServiceJob> record) const;

    AppServices& services_;
    JobService jobs_;
};

}  // namespace velmaro::app::workflow
