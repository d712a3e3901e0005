#pragma once

#include <QPointer>
#include <memory>
#include <optional>
#include <string>

#include "app/services/CardWatcher.h"
#include "app/viewmodels/MainViewModel.h"

namespace velmaro::app::workflow {

// Memory cards and the hot folder for the workflow: the watcher's events,
// raised on its own thread, are posted to the workflow on the interface
// thread. The watcher stops with the link.
class CardLink {
public:
    // Without a hot folder only removable volumes are watched.
    CardLink(vm::MainViewModel& workflow, std::optional<std::string> hotFolder,
             CardWatcher::VolumeLister volumes = CardWatcher::SystemVolumes(), CardWatcher::Timing timing = {});
    ~CardLink();
    CardLink(const CardLink&) = delete;
    CardLink& operator=(const CardLink&) = delete;

private:
    std::unique_ptr<CardWatcher> watcher_;
};

}  // namespace velmaro::app::workflow
