#pragma once

#include <QImage>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "app/services/PackageCatalog.h"
#include "archive/JobState.h"
#include "core/contracts/EditParams.h"

namespace velmaro::app {
class ImportSession;
struct CardFrame;
}  // namespace velmaro::app

// What the workflow view-models need of the shell's services, in the shell's
// own terms (job service, import session, archive, update service). The
// program wires these to the real services; the view-models never reach past
// them, so every blocking call is visible here and made on a worker.
namespace velmaro::app::vm {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// ---- frames of a source ---------------------------------------------------

struct CardFrameInfo {
    std::string Path;
    std::string Name;
    int64_t TimeTicks = 0;        // 100 ns ticks, UTC; the card boundary's precision
    std::string Format = "JPEG";  // as the operator names it: "RAW", "JPEG", "PNG" or "HEIC"
    // The services' own record of the frame as its card listed it (with what
    // this one leaves out: a RAW file's JPEG twin, the size); none for a frame
    // listed elsewhere.
    std::shared_ptr<const CardFrame> Card;
};

struct Boundary {
    int64_t TimeTicks = 0;
    std::string Name;
    std::string LocalHm;  // "HH:mm" of the time, for the boundary line
};

// A frame is newer than the boundary: later time, or same time and an
// ordinally greater name; every frame is new without a boundary.
inline bool IsNew(const CardFrameInfo& f, const std::optional<Boundary>& b) {
    if (!b) return true;
    return f.TimeTicks > b->TimeTicks || (f.TimeTicks == b->TimeTicks && f.Name > b->Name);
}

struct ScoreComponentInfo {
    std::string Id;
    std::string Name;
    double Score = 0;
};

// One frame's import state as published by the import session: an immutable
// snapshot, replaced as a whole when the frame moves on, so the UI thread
// never reads a record that a worker is still writing.
struct FrameSnapshot {
    enum class Analysis { None, Face, NoFace };
    std::string Path;
    std::string Name;
    std::string Note;
    std::optional<std::string> Error;
    QImage Display;
    double DisplayScale = 1;
    int SourceW = 0;
    int SourceH = 0;
    Analysis Face = Analysis::None;
    std::vector<double> Kps;               // eyes first: x0, y0, x1, y1, ...
    std::optional<std::string> GateLevel;  // "red", "yellow", "green"
    double HeadPx = 0;
    std::optional<double> Total;
    std::vector<std::string> Reasons;
    std::vector<ScoreComponentInfo> Components;
    std::string TakenText;  // "HH:mm:ss", local time
    double ShownMs = NaN;
    double ScoredMs = NaN;
    CardFrameInfo File;
};
using FramePtr = std::shared_ptr<const FrameSnapshot>;

enum class FrameEvent { Shown, Scored, Failed };

struct FrameGroupInfo {
    std::vector<std::string> Frames;
    double Confidence = 1;
};
struct GroupingInfo {
    std::vector<FrameGroupInfo> Groups;
    std::vector<std::string> Unassigned;
};

// The import of one source. Events come on worker threads.
class IImportSession {
public:
    virtual ~IImportSession() = default;
    virtual void Start(std::function<void(FramePtr, FrameEvent)> changed, std::function<void()> allScored) = 0;
    virtual std::vector<FramePtr> Frames() const = 0;
    virtual FramePtr Frame(const std::string& path) const = 0;
    virtual GroupingInfo Group() = 0;
    virtual void Prioritize(const std::string& path) = 0;
    virtual double ElapsedMs() const = 0;
    virtual void Dispose() = 0;
    // The services' own session behind this import, from which the job service
    // takes the frame it already decoded; none for an import of another kind.
    virtual ImportSession* ServiceSession() { return nullptr; }
};

// ---- the open job ----------------------------------------------------------

enum class OutputKind { Print, Pdf, Jpeg, Tiff };

struct OutputResult {
    bool Ok = false;
    std::string Message;
    std::string File;
    double Ms = 0;
};

// One compliance row of a report.
struct CheckInfo {
    std::string Title;
    std::string Detail;
    std::string Level = "manual";  // "pass", "warn", "fail", "manual" …
};

// What the review panel shows of a processed job; every edit render brings a
// new one.
struct ReviewFacts {
    std::string SpecName;                  // name of the worst report's photo specification
    std::vector<CheckInfo> Checks;         // that report's items, in report order
    QImage After;                          // composed photo of that specification
    QImage MasterPreview;                  // master over the background, long side 1000
    double MasterWidth = 1;                // full-resolution master width in pixels
    std::string CrownMode;                 // the geometry's crown mode
    std::string HeadDetail;                // detail of the worst report's first "head…" item
    std::optional<double> BaseSkinSmooth;  // skin smoothing of the edit base
};
// What the services, by processing and after it by every edit render, make of
// the open job: its state, the photos there are, the verdict, the master's
// guides and what the review panel shows. One conversion makes it; the
// interface thread replaces it whole, so a worker never writes into the
// interface's record and no field of one render mixes with another's.
struct JobFacts {
    // Guide points of the master, when processing found them.
    struct GeometryInfo {
        double CrownY = 0, ChinY = 0, EyeX = 0, EyeY = 0, HeadPx = 0;
    };
    std::string State = archive::JobState::Draft;
    bool Biometric = false;
    bool HasEditBase = false;
    std::optional<std::string> Error;      // why processing failed
    double Ms = 0;                         // how long processing took
    std::vector<std::string> OutputSpecs;  // photo-specification ids that have an output
    std::string Worst = "pass";
    bool PrintAllowed = true;
    std::optional<GeometryInfo> Geometry;
    ReviewFacts Review;

    bool HasOutputs() const { return !OutputSpecs.empty(); }
};

// The services' own record of a job, behind the view-model's copy; the
// workflow only carries it along (every snapshot shares it).
struct ServiceJob;

// The open job as the workflow sees it: who it is, the operator's choices and
// what the services made of it. Only the interface thread changes it; workers
// get copies.
struct JobContext {
    std::string No;
    PackageDef Package;
    int Copies = 1;
    std::string SourcePath;
    EditParams Edits;
    std::vector<EditParams> Undo;
    bool Dirty = false;
    bool FromImport = true;  // the source is a frame of the current import
    JobFacts Facts;
    std::shared_ptr<ServiceJob> Service;

    using GeometryInfo = JobFacts::GeometryInfo;
    bool HasOutputs() const { return Facts.HasOutputs(); }
};
using JobPtr = std::shared_ptr<JobContext>;

struct StartupInfo {
    std::vector<std::string> PendingNos;  // unfinished jobs, oldest first
    std::string NewestBanner;             // the resume offer for the newest of them
    int TempsCleaned = 0;
};

// Result of one edit render, applied on the UI thread.
struct RenderedEdits {
    JobFacts Facts;  // what the job is after this render
    double Ms = 0;
    std::vector<std::string> Notes;  // the editor's notes on this render
};

// A package's sheet as the views draw and describe it, in millimetres.
struct SheetCellMm {
    double X = 0, Y = 0, W = 0, H = 0;
};
struct SheetItemInfo {
    int Count = 0;
    std::string NameTr;  // the photo specification's Turkish name
};
struct SheetPlan {
    std::string PaperName;
    double PaperWmm = 0;
    double PaperHmm = 0;
    double GapMm = 0;  // horizontal gap between cells
    std::vector<SheetCellMm> Cells;
    std::vector<std::string> Warnings;
    std::vector<SheetItemInfo> Items;
};

// One line of the recent-jobs list.
struct RecentJobInfo {
    std::string No;
    std::string Customer;
    std::string Package;
    std::string State;      // the state's label
    std::string Placement;  // "yerelde", "arşivde ✓" …
};

// ---- ports, one per step's needs --------------------------------------------
// Each step's view-model holds only the ports it calls; the program's one
// services object implements them all (IWorkflowServices).

// The archive as the status lines and the start-up see it.
class IStartupPort {
public:
    virtual ~IStartupPort() = default;
    virtual std::optional<StartupInfo> OpenArchive() = 0;  // blocking
    virtual std::optional<std::string> ArchiveError() const = 0;
    virtual bool ArchiveOpen() const = 0;
    virtual std::string ArchiveLine() const = 0;  // "Arşiv: … · bugün N iş"
};

// Cards: their frames, the boundary of the last job and the import.
class ISourcePort {
public:
    virtual ~ISourcePort() = default;
    virtual std::vector<CardFrameInfo> ListFrames(const std::string& folder) = 0;  // blocking
    virtual bool ProcessorReady() = 0;  // blocking until the processor is made; throws its failure
    virtual std::unique_ptr<IImportSession> CreateImport(const std::vector<CardFrameInfo>& frames) = 0;
    virtual std::optional<Boundary> GetBoundary() = 0;
    virtual void SetBoundary(const CardFrameInfo& newest) = 0;
};

// The package catalogue and the sheets of its packages.
class IPackagePort {
public:
    virtual ~IPackagePort() = default;
    virtual std::vector<PackageDef> Packages() const = 0;
    virtual std::string Summary(const PackageDef& p) const = 0;
    virtual bool IsBiometric(const PackageDef& p) const = 0;
    virtual int LayoutCells(const PackageDef& p) const = 0;  // throws with the layout's message
    // The sheet of a package as its card describes it: the number of cells
    // and the layout's warnings; throws with the layout's message.
    struct SheetInfo {
        int Cells = 0;
        std::vector<std::string> Warnings;
    };
    virtual SheetInfo PackageSheet(const PackageDef& p) const { return SheetInfo{LayoutCells(p), {}}; }
    // Paper, cells and items of the package's sheet; throws with the layout's
    // message. Services that cannot lay out sheets say so.
    virtual SheetPlan Sheet(const PackageDef& p) const {
        (void)p;
        throw std::runtime_error("Sayfa yerleşimi bu derlemede yok");
    }
};

// The job service's life cycle of a job; all blocking, called on workers.
class IJobPort {
public:
    virtual ~IJobPort() = default;
    virtual std::string ReserveNumber() = 0;
    virtual bool IsDone(const std::string& jobNo) = 0;
    virtual JobPtr Open(const PackageDef& p, int copies, const std::string& source,
                        const std::optional<std::string>& familyNo, const std::optional<int>& person) = 0;
    // What processing made of the job, for the interface thread to take over;
    // reads only the job's handle to the services' record.
    virtual JobFacts Process(const JobPtr& job, IImportSession* import, std::stop_token stop) = 0;
    virtual JobPtr Resume(const std::string& jobNo) = 0;
    virtual void Discard(const std::string& jobNo) = 0;
    // Throws when the archive refuses the cancellation (the job service's
    // failed CancelResult), so the caller can report it instead of losing it.
    virtual void Cancel(const JobPtr& job, const std::string& reason) = 0;
};

// The review step's edits of a processed job.
class IEditPort {
public:
    virtual ~IEditPort() = default;
    virtual void SaveEdits(const JobContext& snapshot) = 0;
    virtual RenderedEdits RenderEdits(const JobContext& snapshot, const EditParams& edits) = 0;
    virtual std::string EditSummary(const EditParams& edits) const = 0;
};

// The print step: the sheet's preview, its output and the recent jobs.
class IOutputPort {
public:
    virtual ~IOutputPort() = default;
    virtual QImage RenderPreview(const JobContext& snapshot, bool cutLines, bool caption, int dpi) = 0;
    virtual OutputResult Output(const JobContext& snapshot, OutputKind kind, const std::optional<std::string>& printer,
                                const std::string& customer, const std::string& phone, bool cutLines, bool caption) = 0;
    // The n most recently updated jobs of the archive; none without an archive.
    virtual std::vector<RecentJobInfo> RecentJobs(int n) {
        (void)n;
        return {};
    }
};

// The update service as the update banner follows it.
class IUpdatePort {
public:
    virtual ~IUpdatePort() = default;
    virtual int UpdatePhase() const = 0;
    virtual std::optional<std::string> UpdateVersion() const = 0;
    virtual std::string UpdateNotes() const = 0;
    virtual std::string Download() = 0;                         // blocking; message
    virtual std::optional<std::string> PrepareAndLaunch() = 0;  // blocking; none when started
    virtual std::string CheckManual() = 0;                      // blocking; message
    // Calls changed (on any thread) whenever the update service's phase or
    // release changes; a build without an update service never calls it.
    virtual void SubscribeUpdates(std::function<void()> changed) { (void)changed; }
};

// Every port at once, as the program wires them to its services.
class IWorkflowServices : public IStartupPort,
                          public ISourcePort,
                          public IPackagePort,
                          public IJobPort,
                          public IEditPort,
                          public IOutputPort,
                          public IUpdatePort {};

}  // namespace velmaro::app::vm
