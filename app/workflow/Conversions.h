#pragma once

#include <QImage>
#include <optional>
#include <string>

#include "app/services/CardWatcher.h"
#include "app/services/ImportSession.h"
#include "app/services/JobService.h"
#include "app/viewmodels/Ports.h"
#include "archive/JobArchiveTypes.h"
#include "core/analyze/FaceGrouper.h"
#include "core/imaging/Bitmap.h"
#include "core/specs/SpecDb.h"

namespace velmaro::app::workflow {

// Every translation between the services' records and the workflow's own, in
// one place: the view-models never see a service type, the services never a
// view-model type.
struct Conversions {
    // Frames of a source; times as UTC ticks of 100 ns, the card boundary's precision.
    static vm::CardFrameInfo ToInfo(const CardFrame& frame);
    static std::optional<vm::Boundary> ToBoundary(const std::optional<CardBoundary>& boundary);
    static DateTimeOffset UtcOfTicks(int64_t ticks);

    // A picture for the window: 8-bit RGBA at 96 dpi, sharing nothing with the raster.
    static QImage ToImage(const imaging::Bitmap& bitmap);

    // What the interface shows of one frame at this moment.
    static vm::FramePtr ToSnapshot(const FrameData& frame, const FrameState& state, const vm::CardFrameInfo& file);
    static vm::GroupingInfo ToGrouping(const analyze::GroupingResult& result);

    // The archive's start-up report with the resume offer for the newest unfinished job.
    static vm::StartupInfo ToStartup(const archive::StartupReport& report);

    // The workflow's copy of a job: who it is, then what the services made of it.
    static void ToView(const JobContext& job, const SpecDb& specs, vm::JobContext& view);
    // What the operator may change on the workflow's copy without processing again.
    static void FromView(const vm::JobContext& view, JobContext& job);
    // What processing or the last edit render made of the job, as the workflow replaces it whole.
    static vm::JobFacts ToFacts(const JobContext& job, const SpecDb& specs);
    static vm::RenderedEdits ToRendered(const JobContext& job, const SpecDb& specs, double ms,
                                        std::vector<std::string> notes);
    // What the review panel shows of a processed job: the worst report (first
    // in package order among the equally bad) with its rows, its composed
    // photo, and the master over that photo specification's first background.
    static vm::ReviewFacts ToReview(const JobContext& job, const SpecDb& specs);

    static OutputKind ToKind(vm::OutputKind kind);
    static vm::OutputResult ToView(const OutputResult& result);
};

}  // namespace velmaro::app::workflow
