/*
 * Turns card insertions and removals into calls on the workflow, passing each through PostTo so
 * the watcher's callbacks never call the workflow directly.
 */
#include "app/workflow/CardLink.h"

#include "app/viewmodels/UiDispatch.h"

namespace velmaro::app::workflow {

CardLink::CardLink(vm::MainViewModel& workflow, std::optional<std::string> hotFolder, CardWatcher::VolumeLister volumes,
                   CardWatcher::Timing timing) {
    const QPointer<vm::MainViewModel> target(&workflow);
    CardWatcher::Events events;
    events.Inserted = [target](const CardSource& source) {
        // The source is captured by value because the event's reference may be gone when the
        // posted call runs.
        vm::Ui::PostTo(target, [target, source] {
            target->OnCardInserted(QString::fromStdString(source.Key), QString::fromStdString(source.Label),
                                   QString::fromStdString(source.ScanDir));
        });
    };
    events.Removed = [target](const CardSource& source) {
        vm::Ui::PostTo(target, [target, key = source.Key] { target->OnCardRemoved(QString::fromStdString(key)); });
    };
    watcher_ = std::make_unique<CardWatcher>(std::move(hotFolder), std::move(events), std::move(volumes), timing);
}

CardLink::~CardLink() {
    // Stops the watcher explicitly before the member is destroyed.
    watcher_->Dispose();
}

}  // namespace velmaro::app::workflow
