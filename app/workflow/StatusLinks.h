#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/services/AppServices.h"
#include "app/viewmodels/MainViewModel.h"
#include "archive/MoverStatus.h"

namespace velmaro::app::workflow {

// The status lines of the main window fed from the services: the job mover's
// status, the LAN line and its notices, the printer list and the model status,
// each handed to the workflow on the interface thread. Events of the services
// come on their own threads and are only posted; once the links are gone,
// nothing more is posted.
class StatusLinks {
public:
    // Starts following the mover (and starts it when it does not report), starts
    // LAN numbering on a worker, and waits on workers for the printer list and
    // the image processor. With followUpdates, also the periodic update check.
    StatusLinks(AppServices& services, vm::MainViewModel& workflow, bool followUpdates);
    // The start-up's warnings about a broken settings or packages file (which
    // were replaced by their defaults), joined; nothing when both were read.
    static std::optional<std::string> StartWarnings(const AppServices& services);
    ~StatusLinks();
    StatusLinks(const StatusLinks&) = delete;
    StatusLinks& operator=(const StatusLinks&) = delete;

private:
    // Where the services' threads hand their news; shared with them, so a late
    // event finds it even after the links are gone, and then posts nothing.
    struct Target {
        std::atomic<bool> Alive{true};
        QPointer<vm::MainViewModel> Workflow;

        // Posts fn to the interface thread while the links and the workflow live.
        void Post(std::function<void(vm::MainViewModel&)> fn) const;
    };

    void StartLan();
    void FollowPrinters();
    void FollowProcessor();
    // The start warnings in the window's error bar, not only on the console and in the log.
    void ShowStartWarnings();

    AppServices& services_;
    std::shared_ptr<Target> target_;
};

}  // namespace velmaro::app::workflow
