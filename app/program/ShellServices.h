#pragma once

#include "app/services/AppServices.h"
#include "app/viewmodels/Ports.h"

namespace velmaro::app {

// The workflow's view of the program's services, as far as this build has
// them: packages, layouts and the image processor. The archive, card import
// and job services are not linked into the program yet; their operations say
// so (the archive as an error line, the rest as a failure the view-model
// shows) instead of pretending to work.
class ShellServices : public vm::IWorkflowServices {
public:
    explicit ShellServices(AppServices& services) : services_(services) {}

    std::optional<vm::StartupInfo> OpenArchive() override { return std::nullopt; }
    std::optional<std::string> ArchiveError() const override;
    bool ArchiveOpen() const override { return false; }
    std::string ArchiveLine() const override;
    std::optional<vm::Boundary> GetBoundary() override { return std::nullopt; }
    void SetBoundary(const vm::CardFrameInfo&) override {}
    std::string ReserveNumber() override;
    bool IsDone(const std::string&) override { return false; }

    std::vector<vm::CardFrameInfo> ListFrames(const std::string& folder) override;
    bool ProcessorReady() override;
    std::unique_ptr<vm::IImportSession> CreateImport(const std::vector<vm::CardFrameInfo>& frames) override;

    std::vector<PackageDef> Packages() const override { return services_.Packages.Packages(); }
    std::string Summary(const PackageDef& package) const override;
    bool IsBiometric(const PackageDef& package) const override;
    int LayoutCells(const PackageDef& package) const override;
    vm::SheetPlan Sheet(const PackageDef& package) const override;

    vm::JobPtr Open(const PackageDef&, int, const std::string&, const std::optional<std::string>&,
                    const std::optional<int>&) override;
    void Process(const vm::JobPtr&, vm::IImportSession*, std::stop_token) override;
    vm::JobPtr Resume(const std::string&) override;
    void Discard(const std::string&) override;
    void Cancel(const vm::JobPtr&, const std::string&) override;
    void SaveEdits(const vm::JobContext&) override;
    vm::RenderedEdits RenderEdits(const vm::JobContext&, const EditParams&) override;
    std::string EditSummary(const EditParams& edits) const override;
    QImage RenderPreview(const vm::JobContext&, bool, bool, int) override;
    vm::OutputResult Output(const vm::JobContext&, vm::OutputKind, const std::optional<std::string>&,
                            const std::string&, const std::string&, bool, bool) override;

    int UpdatePhase() const override { return 0; }
    std::optional<std::string> UpdateVersion() const override { return std::nullopt; }
    std::string UpdateNotes() const override { return {}; }
    std::string Download() override;
    std::optional<std::string> PrepareAndLaunch() override;
    std::string CheckManual() override;

private:
    AppServices& services_;
};

}  // namespace velmaro::app
