/*
 * Runs an import session and keeps the latest snapshot of each frame in a Hub shared with the
 * session's event callbacks. A frame event is converted and stored under the Hub's lock and then
 * passed to the workflow's callback, while Frames and Frame read the stored snapshots. The
 * constructor fills these before Start, which installs the callbacks and then sets the session
 * going.
 */
#include "app/workflow/WorkflowImport.h"

#include "app/workflow/Conversions.h"

namespace velmaro::app::workflow {
namespace {

vm::FrameEvent ToEvent(FrameEvent event) {
    switch (event) {
        case FrameEvent::Shown: return vm::FrameEvent::Shown;
        case FrameEvent::Scored: return vm::FrameEvent::Scored;
        // Leaves the switch for the last return, which also catches a value outside the
        // enumeration.
        case FrameEvent::Failed: break;
    }
    return vm::FrameEvent::Failed;
}

}  // namespace

void WorkflowImport::Hub::OnChanged(const std::shared_ptr<FrameData>& frame, FrameEvent event) {
    std::function<void(vm::FramePtr, vm::FrameEvent)> changed;
    vm::FramePtr snapshot;
    {
        std::lock_guard lock(Lock);
        const auto file = Files.find(frame->Path);
        if (file == Files.end()) return;
        snapshot = Conversions::ToSnapshot(*frame, frame->State(), file->second);
        Snapshots[frame->Path] = snapshot;
        changed = Changed;
    }
    // Called after the lock is released: a callback that asks for Frame or Frames takes the same
    // non-recursive mutex and would otherwise block itself.
    if (changed) changed(snapshot, ToEvent(event));
}

void WorkflowImport::Hub::OnAllScored() {
    std::function<void()> allScored;
    {
        std::lock_guard lock(Lock);
        allScored = AllScored;
    }
    if (allScored) allScored();
}

WorkflowImport::WorkflowImport(const std::vector<CardFrame>& frames, std::shared_ptr<pipeline::Processor> processor)
    : hub_(std::make_shared<Hub>()) {
    for (const CardFrame& frame : frames) {
        // A path given twice keeps its first place, but the later record wins: a, b, a gives the
        // order a, b with the third frame's info.
        if (!hub_->Files.contains(frame.Path)) hub_->Order.push_back(frame.Path);
        hub_->Files[frame.Path] = Conversions::ToInfo(frame);
    }
    ImportSession::Events events;
    events.Changed = [hub = hub_](const std::shared_ptr<FrameData>& frame, FrameEvent event) {
        hub->OnChanged(frame, event);
    };
    events.AllScored = [hub = hub_] { hub->OnAllScored(); };
    session_ = std::make_unique<ImportSession>(frames, std::move(processor), std::move(events));
    // Frames looks paths up with at(), which throws for a missing one, so snapshots must exist
    // before the first event.
    std::lock_guard lock(hub_->Lock);
    for (const auto& [path, data] : session_->Frames()) {
        hub_->Snapshots[path] = Conversions::ToSnapshot(*data, data->State(), hub_->Files.at(path));
    }
}

WorkflowImport::~WorkflowImport() {
    Dispose();
}

void WorkflowImport::Start(std::function<void(vm::FramePtr, vm::FrameEvent)> changed, std::function<void()> allScored) {
    {
        std::lock_guard lock(hub_->Lock);
        hub_->Changed = std::move(changed);
        hub_->AllScored = std::move(allScored);
    }
    // Started last, so the first event already finds the callbacks.
    session_->Start();
}

std::vector<vm::FramePtr> WorkflowImport::Frames() const {
    std::lock_guard lock(hub_->Lock);
    std::vector<vm::FramePtr> frames;
    for (const std::string& path : hub_->Order)
        frames.push_back(hub_->Snapshots.at(path));
    return frames;
}

vm::FramePtr WorkflowImport::Frame(const std::string& path) const {
    std::lock_guard lock(hub_->Lock);
    const auto found = hub_->Snapshots.find(path);
    return found == hub_->Snapshots.end() ? nullptr : found->second;
}

vm::GroupingInfo WorkflowImport::Group() {
    return Conversions::ToGrouping(session_->Group());
}

void WorkflowImport::Prioritize(const std::string& path) {
    session_->Queue().Prioritize(path);
}

double WorkflowImport::ElapsedMs() const {
    return session_->Now();
}

void WorkflowImport::Dispose() {
    {
        // No event reaches the workflow once it let go of this import.
        std::lock_guard lock(hub_->Lock);
        hub_->Changed = nullptr;
        hub_->AllScored = nullptr;
    }
    // Runs outside the lock, which an event in progress needs to finish. The destructor comes here
    // again after an explicit Dispose, so a second call must be harmless.
    session_->Dispose();
}

}  // namespace velmaro::app::workflow
