/*
 * Answers the view-models' requests by calling the service container, the job service and the
 * update service, and turns their records into the workflow's own through Conversions. An open job
 * exists twice: as a snapshot held by the workflow and as a ServiceJob record reached through the
 * snapshot's Service pointer. Operations on an open job find the record, lock it, bring it to the
 * snapshot where the result depends on the operator's choices, and call the job service. Resume
 * and Discard start from a job number instead.
 */
#include "app/workflow/WorkflowServices.h"

#include "app/common/Log.h"
#include "app/services/CardWatcher.h"
#include "app/services/UpdateService.h"
#include "app/workflow/Conversions.h"
#include "app/workflow/EditRender.h"
#include "app/workflow/ServiceJob.h"
#include "app/workflow/WorkflowImport.h"
#include "archive/JobState.h"
#include "archive/JobTarif.h"
#include "base/Errors.h"
#include "core/print/PrintRecords.h"

namespace velmaro::app::workflow {

// ---- archive and numbers ----------------------------------------------------

std::optional<vm::StartupInfo> WorkflowServices::OpenArchive() {
    const std::optional<archive::StartupReport> report = services_.OpenArchive();
    if (!report) return std::nullopt;
    return Conversions::ToStartup(*report);
}

std::optional<std::string> WorkflowServices::ArchiveError() const {
    return services_.ArchiveError();
}

bool WorkflowServices::ArchiveOpen() const {
    return services_.Archive() != nullptr;
}

// Names the folder in one of three ways: the archive folder when reachable, the configured root
// marked unreachable, or the local buffer when no root is set. A root D:/Foto out of reach with 12
// jobs today gives "Arşiv: D:/Foto (erişilemez) · bugün 12 iş".
std::string WorkflowServices::ArchiveLine() const {
    const std::shared_ptr<archive::JobArchive> archive = services_.Archive();
    if (!archive) return "Arşiv: kapalı";
    std::string folder;
    if (const std::optional<std::filesystem::path> base = archive->ArchiveBase(); base && archive->ArchiveAvailable()) {
        folder = base->string();
    } else if (!services_.Settings.ArchiveRoot.empty()) {
        folder = services_.Settings.ArchiveRoot + " (erişilemez)";
    } else {
        folder = archive->BufferBase().string();  // no archive root: the jobs stay in the local buffer
    }
    return "Arşiv: " + folder + " · bugün " + std::to_string(archive->TodayCount()) + " iş";
}

std::optional<vm::Boundary> WorkflowServices::GetBoundary() {
    // Reads under the same BoundaryName that SetBoundary writes; with different names the stored
    // boundary would not be found.
    return Conversions::ToBoundary(services_.OpenedArchive()->GetBoundary(BoundaryName));
}

void WorkflowServices::SetBoundary(const vm::CardFrameInfo& newest) {
    services_.OpenedArchive()->SetBoundary(Conversions::UtcOfTicks(newest.TimeTicks), newest.Name, BoundaryName);
}

std::string WorkflowServices::ReserveNumber() {
    return services_.ReserveNumber().ToString();
}

bool WorkflowServices::IsDone(const std::string& jobNo) {
    const std::optional<archive::JobRow> row = services_.OpenedArchive()->Get(jobNo);
    return row && archive::JobState::IsDone(row->State);
}

// ---- cards ------------------------------------------------------------------

std::vector<vm::CardFrameInfo> WorkflowServices::ListFrames(const std::string& folder) {
    std::vector<vm::CardFrameInfo> infos;
    for (const CardFrame& frame : CardWatcher::ListFrames(folder))
        infos.push_back(Conversions::ToInfo(frame));
    return infos;
}

bool WorkflowServices::ProcessorReady() {
    // get() waits until the processor is there, and an exception it throws reaches the caller, so
    // a thread that must not stall should not ask.
    return services_.Processor.get() != nullptr;
}

std::unique_ptr<vm::IImportSession> WorkflowServices::CreateImport(const std::vector<vm::CardFrameInfo>& frames) {
    std::vector<CardFrame> cards;
    for (const vm::CardFrameInfo& info : frames) {
        // The original card record is used when the info carries one; otherwise a record is built
        // from path, name and ticks, with the remaining fields left at zero and none.
        cards.push_back(
            info.Card ? *info.Card
                      : CardFrame{info.Path, info.Name, Conversions::UtcOfTicks(info.TimeTicks), 0, std::nullopt});
    }
    return std::make_unique<WorkflowImport>(cards, services_.Processor.get());
}

// ---- packages -----------------------------------------------------------------

std::string WorkflowServices::Summary(const PackageDef& package) const {
    return services_.Packages.Summary(package);
}

bool WorkflowServices::IsBiometric(const PackageDef& package) const {
    return services_.Packages.IsBiometric(package);
}

int WorkflowServices::LayoutCells(const PackageDef& package) const {
    return static_cast<int>(services_.Packages.Layout(package).Cells.size());
}

vm::IWorkflowServices::SheetInfo WorkflowServices::PackageSheet(const PackageDef& package) const {
    const print::SheetLayout layout = services_.Packages.Layout(package);
    return SheetInfo{static_cast<int>(layout.Cells.size()), layout.Warnings};
}

vm::SheetPlan WorkflowServices::Sheet(const PackageDef& package) const {
    const print::SheetLayout layout = services_.Packages.Layout(package);
    vm::SheetPlan plan;
    plan.PaperName = layout.Paper.Name;
    plan.PaperWmm = layout.Paper.WidthMm;
    plan.PaperHmm = layout.Paper.HeightMm;
    plan.GapMm = layout.GapX;
    plan.Warnings = layout.Warnings;
    for (const print::Cell& cell : layout.Cells)
        plan.Cells.push_back({cell.X, cell.Y, cell.W, cell.H});
    for (const PackageItemDef& item : package.Items) {
        // An item whose specification is unknown still gets its row, labelled with the raw key
        // instead of the name.
        const PhotoSpec* spec = services_.Specs->TryGet(item.Spec);
        plan.Items.push_back({item.Count, spec ? spec->NameTr() : item.Spec});
    }
    return plan;
}

std::vector<vm::RecentJobInfo> WorkflowServices::RecentJobs(int n) {
    const std::shared_ptr<archive::JobArchive> archive = services_.Archive();
    if (!archive) return {};
    std::vector<vm::RecentJobInfo> jobs;
    for (const archive::JobRow& row : archive->Recent(n)) {
        // A state without a label is shown by its stored value.
        jobs.push_back({row.JobNo, row.Customer.value_or(""), row.Package.value_or(""),
                        archive::JobState::Label(row.State).value_or(row.State), archive->Placement(row)});
    }
    return jobs;
}

// ---- the job service ------------------------------------------------------------

vm::JobPtr WorkflowServices::ViewOf(std::shared_ptr<vm::ServiceJob> record) const {
    // Takes no lock because Open and Resume pass a record that nobody else has yet.
    auto view = std::make_shared<vm::JobContext>();
    Conversions::ToView(record->Job, *services_.Specs, *view);
    // Starting with the record's own edits lets BringTo find nothing to render until the operator
    // changes something.
    view->Edits = record->Job.Edits;
    view->Service = std::move(record);
    return view;
}

vm::JobPtr WorkflowServices::Open(const PackageDef& package, int copies, const std::string& source,
                                  const std::optional<std::string>& familyNo, const std::optional<int>& person) {
    auto record = std::make_shared<vm::ServiceJob>();
    record->Job = jobs_.Open(package, copies, source, familyNo, person);
    return ViewOf(std::move(record));
}

namespace {

// The reference stays valid only while an owner of Service lives, so callers keep the snapshot for
// the whole operation.
vm::ServiceJob& RecordOf(const vm::JobContext& job) {
    if (!job.Service) throw InvalidOperationError("iş hizmette açık değil: " + job.No);
    return *job.Service;
}

// The services' record as the operator left the job in this snapshot: its
// package, copies and edits win over whatever render finished last. The
// caller holds the record's lock.
JobContext& AsChosen(vm::ServiceJob& record, const vm::JobContext& snapshot, const SpecDb& specs) {
    // The package goes first: BringTo composes photos for the items in record.Job, so the other
    // order would render the old package. With E1 rendered last and E2 in the snapshot, E2 is
    // rendered here before anything is saved or printed.
    Conversions::FromView(snapshot, record.Job);
    EditRender::BringTo(record.Job, snapshot.Edits, specs);
    return record.Job;
}

}  // namespace

vm::JobFacts WorkflowServices::Process(const vm::JobPtr& job, vm::IImportSession* import, std::stop_token stop) {
    vm::ServiceJob& record = RecordOf(*job);
    std::lock_guard lock(record.Lock);
    // The lock is held for the whole run, so a save or cancel of this job waits until processing
    // ends. Without an import the job service gets no session; otherwise the import must outlive
    // the call, as only a raw pointer is passed.
    jobs_.Process(record.Job, import ? import->ServiceSession() : nullptr, stop);
    return Conversions::ToFacts(record.Job, *services_.Specs);
}

vm::JobPtr WorkflowServices::Resume(const std::string& jobNo) {
    const std::optional<archive::JobRow> row = services_.OpenedArchive()->Get(jobNo);
    if (!row) throw InvalidOperationError("iş bulunamadı: " + jobNo);
    auto record = std::make_shared<vm::ServiceJob>();
    record->Job = jobs_.Resume(*row);
    return ViewOf(std::move(record));
}

void WorkflowServices::Discard(const std::string& jobNo) {
    const std::shared_ptr<archive::JobArchive> archive = services_.OpenedArchive();
    const std::optional<archive::JobRow> row = archive->Get(jobNo);
    // Discarding a job that has no row or no folder does nothing, whereas Resume throws for a
    // missing row.
    if (!row) return;
    const std::optional<std::filesystem::path> folder = archive->FolderPath(*row);
    if (!folder) return;
    // Works from the record in the job's folder, without a ServiceJob or its lock.
    archive::JobTarif record = archive::JobTarif::Load(*folder).Record;
    archive->Cancel(record, *folder, "yarım iş: kullanıcı vazgeçti");
}

void WorkflowServices::Cancel(const vm::JobPtr& job, const std::string& reason) {
    vm::ServiceJob& record = RecordOf(*job);
    std::lock_guard lock(record.Lock);
    // A failed cancel is logged by the job service and leaves the job as it
    // was; the workflow hears of it as an error, to keep the job for the
    // resume offer.
    const CancelResult result = jobs_.Cancel(record.Job, reason);
    if (!result.Ok) throw IoError(result.Message);
}

void WorkflowServices::SaveEdits(const vm::JobContext& snapshot) {
    vm::ServiceJob& record = RecordOf(snapshot);
    std::lock_guard lock(record.Lock);
    // Throws InvalidOperationError when the edits differ from the rendered ones and the job has no
    // edit base; when they match, no render is needed and such a job passes.
    jobs_.SaveEdits(AsChosen(record, snapshot, *services_.Specs));
}

vm::RenderedEdits WorkflowServices::RenderEdits(const vm::JobContext& snapshot, const EditParams& edits) {
    vm::ServiceJob& record = RecordOf(snapshot);
    std::lock_guard lock(record.Lock);
    // The edits to render come from the argument, not the snapshot, and Apply is called instead of
    // BringTo so that time and notes come back even for unchanged edits.
    Conversions::FromView(snapshot, record.Job);
    const EditRender::Outcome outcome = EditRender::Apply(record.Job, edits, *services_.Specs);
    return Conversions::ToRendered(record.Job, *services_.Specs, outcome.Ms, outcome.Notes);
}

std::string WorkflowServices::EditSummary(const EditParams& edits) const {
    return JobService::EditSummary(edits);
}

QImage WorkflowServices::RenderPreview(const vm::JobContext& snapshot, bool cutLines, bool caption, int dpi) {
    vm::ServiceJob& record = RecordOf(snapshot);
    std::lock_guard lock(record.Lock);
    // The picture is copied out before the lock is released, so later renders cannot change the
    // caller's image.
    return Conversions::ToImage(
        jobs_.RenderPreview(AsChosen(record, snapshot, *services_.Specs), cutLines, caption, dpi));
}

vm::OutputResult WorkflowServices::Output(const vm::JobContext& snapshot, vm::OutputKind kind,
                                          const std::optional<std::string>& printer, const std::string& customer,
                                          const std::string& phone, bool cutLines, bool caption) {
    vm::ServiceJob& record = RecordOf(snapshot);
    std::lock_guard lock(record.Lock);
    // Has to precede Output, so that the result shows the snapshot's edits even when a late render
    // finished with others.
    JobContext& job = AsChosen(record, snapshot, *services_.Specs);
    return Conversions::ToView(
        jobs_.Output(job, Conversions::ToKind(kind), printer, customer, phone, cutLines, caption));
}

// ---- updates ------------------------------------------------------------------

int WorkflowServices::UpdatePhase() const {
    // The phase crosses as a plain number, so its reader has to follow the values of the service's
    // enumeration.
    return static_cast<int>(UpdateService::Current().Phase());
}

std::optional<std::string> WorkflowServices::UpdateVersion() const {
    const std::optional<updates::UpdateManifest> release = UpdateService::Current().Release();
    if (!release) return std::nullopt;
    return release->Version;
}

std::string WorkflowServices::UpdateNotes() const {
    const std::optional<updates::UpdateManifest> release = UpdateService::Current().Release();
    return release ? release->NotesTr : std::string();
}

std::string WorkflowServices::Download() {
    // Returns the result directly, so the calling thread is busy until the service is done.
    return UpdateService::Current().DownloadAsync();
}

std::optional<std::string> WorkflowServices::PrepareAndLaunch() {
    return UpdateService::Current().PrepareAndLaunchAsync();
}

std::string WorkflowServices::CheckManual() {
    return UpdateService::Current().CheckAsync(true);
}

}  // namespace velmaro::app::workflow
