/*
 * Translates the workflow's frames, jobs and reports into the plain types the view-models use, and
 * a few values back. Nothing is kept between calls. Job data flows through ToFacts, which ToView
 * and ToRendered share and which gathers the guide points and the review. Parts the job does not
 * have yet leave their target fields at the defaults, so a half-processed job can be converted at
 * any stage.
 */
#include "app/workflow/Conversions.h"

#include <algorithm>

#include "app/common/Fmt.h"
#include "app/services/Bitmaps.h"
#include "archive/JobState.h"
#include "core/compose/Composer.h"
#include "core/import/Importer.h"

namespace velmaro::app::workflow {
namespace {

std::string GateText(imports::GateLevel level) {
    switch (level) {
        case imports::GateLevel::Green: return "green";
        case imports::GateLevel::Yellow: return "yellow";
        // Red leaves the switch so that an unexpected value is also reported as red, the strictest
        // level.
        case imports::GateLevel::Red: break;
    }
    return "red";
}

double Second(const std::vector<double>& point) {
    // The vertical coordinate of an x, y pair; a point with fewer than two numbers counts as 0.
    return point.size() >= 2 ? point[1] : 0;
}

std::string FormatName(imports::SourceFormat format) {
    switch (format) {
        case imports::SourceFormat::Raw: return "RAW";
        case imports::SourceFormat::Png: return "PNG";
        case imports::SourceFormat::Heic: return "HEIC";
        case imports::SourceFormat::Jpeg:
        // A format that is not recognised is labelled JPEG too.
        case imports::SourceFormat::Other: break;
    }
    return "JPEG";
}

}  // namespace

vm::CardFrameInfo Conversions::ToInfo(const CardFrame& frame) {
    // The frame is copied behind a shared pointer, so the info carries the full record and does
    // not depend on the caller's object.
    return {frame.Path, frame.Name, frame.MtimeUtc.UtcTicks(), FormatName(imports::Importer::Detect(frame.Path)),
            std::make_shared<const CardFrame>(frame)};
}

DateTimeOffset Conversions::UtcOfTicks(int64_t ticks) {
    return DateTimeOffset{ticks, 0};
}

std::optional<vm::Boundary> Conversions::ToBoundary(const std::optional<CardBoundary>& boundary) {
    if (!boundary) return std::nullopt;
    return vm::Boundary{boundary->first.UtcTicks(), boundary->second, Fmt::Time(boundary->first)};
}

QImage Conversions::ToImage(const imaging::Bitmap& bitmap) {
    // Rejects empty sizes and buffers too short for four bytes per pixel; a 600 x 800 bitmap needs
    // 1,920,000 bytes. The size_t casts come before the product because a large bitmap, such as
    // 30000 x 30000, would overflow int.
    if (bitmap.Width <= 0 || bitmap.Height <= 0 ||
        bitmap.Pixels.size() < static_cast<size_t>(bitmap.Width) * static_cast<size_t>(bitmap.Height) * 4) {
        return {};
    }
    // This QImage only borrows the pixels, so the copy below is needed before the bitmap may go.
    // The explicit row length states that rows are packed without padding.
    QImage image(bitmap.Pixels.data(), bitmap.Width, bitmap.Height, bitmap.Width * 4, QImage::Format_RGBA8888);
    QImage copy = image.copy();  // the raster goes, the picture stays
    // 96 dots per inch divided by 0.0254 m per inch is 3779.5, rounded up.
    constexpr int DotsPerMeterAt96Dpi = 3780;
    copy.setDotsPerMeterX(DotsPerMeterAt96Dpi);
    copy.setDotsPerMeterY(DotsPerMeterAt96Dpi);
    return copy;
}

vm::FramePtr Conversions::ToSnapshot(const FrameData& frame, const FrameState& state, const vm::CardFrameInfo& file) {
    auto snapshot = std::make_shared<vm::FrameSnapshot>();
    snapshot->Path = frame.Path;
    snapshot->Name = frame.Name;
    snapshot->Note = state.Note;
    snapshot->Error = state.Error;
    if (state.Display) snapshot->Display = ToImage(*state.Display);
    snapshot->DisplayScale = state.DisplayScale;
    snapshot->SourceW = state.SourceWidth;
    snapshot->SourceH = state.SourceHeight;
    // Without an analysis Face keeps its default, which separates a frame not analysed yet from
    // one analysed without finding a face. Gate level and head size are filled only when the
    // analysis has a gate.
    if (const analyze::FaceAnalysis* analysis = state.Analysis.get()) {
        snapshot->Face = analysis->HasFace() ? vm::FrameSnapshot::Analysis::Face : vm::FrameSnapshot::Analysis::NoFace;
        if (analysis->Face) snapshot->Kps.assign(analysis->Face->Kps.begin(), analysis->Face->Kps.end());
        if (analysis->Gate) {
            snapshot->GateLevel = GateText(analysis->Gate->Level);
            snapshot->HeadPx = analysis->Gate->HeadPx;
        }
    }
    if (state.Score) {
        snapshot->Total = state.Score->Total;
        snapshot->Reasons = state.Score->Reasons.Get();
        for (const ScoreComponent& component : state.Score->Components.Get()) {
            snapshot->Components.push_back({component.Id.Get(), component.Name.Get(), component.Score});
        }
    }
    // The capture time wins; the file's modification time stands in when there is none.
    snapshot->TakenText = Fmt::TimeWithSeconds(state.CaptureTime.value_or(frame.MtimeUtc));
    snapshot->ShownMs = state.ShownMs;
    snapshot->ScoredMs = state.ScoredMs;
    snapshot->File = file;
    return snapshot;
}

vm::GroupingInfo Conversions::ToGrouping(const analyze::GroupingResult& result) {
    vm::GroupingInfo grouping;
    for (const analyze::FrameGroup& group : result.Groups)
        grouping.Groups.push_back({group.Frames, group.Confidence});
    grouping.Unassigned = result.Unassigned;
    return grouping;
}

vm::StartupInfo Conversions::ToStartup(const archive::StartupReport& report) {
    vm::StartupInfo info;
    for (const archive::JobRow& row : report.Pending)
        info.PendingNos.push_back(row.JobNo);
    if (!report.Pending.empty()) {
        // The last pending row is taken as the newest, so the report must list them oldest first.
        // A state without a label is shown by its raw name, and with nothing pending the banner
        // stays empty.
        const archive::JobRow& newest = report.Pending.back();
        info.NewestBanner = "Yarım kalan iş var: " + newest.JobNo + " · " + newest.Package.value_or("") + " · " +
                            archive::JobState::Label(newest.State).value_or(newest.State) + " (" +
                            Fmt::Time(newest.Updated) + "). Kaldığı yerden devam edilsin mi?";
    }
    info.TempsCleaned = report.TempsCleaned;
    return info;
}

namespace {

// The guide points of the job's master, when processing found them.
std::optional<vm::JobFacts::GeometryInfo> GuidesOf(const JobContext& job) {
    // IsNull is checked before Get, and both eye coordinates are required. Crown and chin give
    // only their heights, so a missing one becomes 0 instead of dropping all the guides.
    if (!job.Result || !job.Result->Recipe || job.Result->Recipe->Geometry.IsNull()) return std::nullopt;
    const GeometryInfo& geometry = job.Result->Recipe->Geometry.Get();
    const std::vector<double>& eye = geometry.EyeMid.Get();
    if (eye.size() < 2) return std::nullopt;
    return vm::JobFacts::GeometryInfo{Second(geometry.Crown.Get()), Second(geometry.Chin.Get()), eye[0], eye[1],
                                      geometry.HeadPx};
}

// The first background colour of a photo specification, white without one.
std::array<double, 3> BackgroundOf(const PhotoSpec* spec) {
    if (!spec || !spec->Background || spec->Background->Colors.IsNull() || spec->Background->Colors.Get().empty())
        return {1, 1, 1};
    const std::array<float, 3> rgb = compose::Composer::ParseHex(spec->Background->Colors.Get().front());
    return {rgb[0], rgb[1], rgb[2]};
}

}  // namespace

// Fills the existing view in place and leaves its other fields alone. FromView takes back only the
// package and the copies, so changes to other view fields do not reach the job.
void Conversions::ToView(const JobContext& job, const SpecDb& specs, vm::JobContext& view) {
    view.No = job.No;
    view.Package = job.Package;
    view.Copies = job.Copies;
    view.SourcePath = job.SourcePath;
    view.Facts = ToFacts(job, specs);
}

vm::JobFacts Conversions::ToFacts(const JobContext& job, const SpecDb& specs) {
    vm::JobFacts facts;
    facts.State = job.Row.State;
    facts.Biometric = job.Biometric(specs);
    // True only when the edit base, the recipe and the analysis are all there.
    facts.HasEditBase = job.Result && job.Result->EditBase && job.Result->Recipe && job.Result->Analysis;
    facts.Error = job.Error;
    facts.Ms = job.Ms;
    // Walks the package's list, so the result follows its order and skips specifications without
    // an output: a package of A, B, C with outputs for C and A gives A, C.
    for (const std::string& id : job.Package.SpecIds()) {
        if (job.Outputs.Contains(id)) facts.OutputSpecs.push_back(id);
    }
    facts.Worst = job.Worst();
    facts.PrintAllowed = job.PrintAllowed();
    facts.Geometry = GuidesOf(job);
    facts.Review = ToReview(job, specs);
    return facts;
}

void Conversions::FromView(const vm::JobContext& view, JobContext& job) {
    job.Package = view.Package;
    job.Copies = view.Copies;
}

vm::ReviewFacts Conversions::ToReview(const JobContext& job, const SpecDb& specs) {
    vm::ReviewFacts facts;
    const std::string worst = job.Worst();
    // The review shows one specification: the first report whose overall level equals the job's
    // worst. When several share that level, the order of Compliance decides.
    const auto report = std::find_if(job.Compliance.begin(), job.Compliance.end(),
                                     [&](const auto& entry) { return entry.second.Overall.Get() == worst; });
    // Skin smoothing and crown mode come from the processing result rather than a report, so they
    // are set before the early return for a job without a matching report.
    if (job.Result && job.Result->EditBase) facts.BaseSkinSmooth = job.Result->EditBase->Retouch.SkinSmooth;
    if (job.Result && job.Result->Recipe && !job.Result->Recipe->Geometry.IsNull())
        facts.CrownMode = job.Result->Recipe->Geometry.Get().CrownMode.Get();
    if (report == job.Compliance.end()) return facts;
    const std::string& id = report->first;
    const PhotoSpec* spec = specs.TryGet(id);
    // A specification no longer in the database still gets the name stored in its report.
    facts.SpecName = spec ? spec->NameTr() : report->second.SpecName.Get();
    if (!report->second.Items.IsNull()) {
        for (const ComplianceItem& item : report->second.Items.Get()) {
            facts.Checks.push_back({item.Title.Get(), item.Detail.Get(), item.Level.Get()});
            // rfind with position 0 is a prefix test: "head-size" matches, "overhead" does not.
            // The first such item with a non-empty detail wins, since an empty one leaves the
            // field open for the next.
            if (facts.HeadDetail.empty() && item.Id.Get().rfind("head", 0) == 0) facts.HeadDetail = item.Detail.Get();
        }
    }
    if (const imaging::Bitmap* after = job.Outputs.Find(id)) facts.After = ToImage(*after);
    if (job.Result && job.Result->Master) {
        constexpr int32_t PreviewSide = 1000;
        // The preview uses the background of the reviewed specification, while MasterWidth below
        // is the width of the master itself, not of the preview.
        facts.MasterPreview = ToImage(Bitmaps::FromMaster(*job.Result->Master, PreviewSide, BackgroundOf(spec)).Bitmap);
        facts.MasterWidth = job.Result->Master->Rgb.Width;
    }
    return facts;
}

vm::RenderedEdits Conversions::ToRendered(const JobContext& job, const SpecDb& specs, double ms,
                                          std::vector<std::string> notes) {
    return {ToFacts(job, specs), ms, std::move(notes)};
}

OutputKind Conversions::ToKind(vm::OutputKind kind) {
    switch (kind) {
        case vm::OutputKind::Print: return OutputKind::Print;
        case vm::OutputKind::Jpeg: return OutputKind::Jpeg;
        case vm::OutputKind::Tiff: return OutputKind::Tiff;
        // Pdf shares the final return, so a value outside the enumeration also becomes Pdf and not
        // a print.
        case vm::OutputKind::Pdf: break;
    }
    return OutputKind::Pdf;
}

vm::OutputResult Conversions::ToView(const OutputResult& result) {
    return {result.Ok, result.Message, result.File.value_or(""), result.Ms};
}

}  // namespace velmaro::app::workflow
