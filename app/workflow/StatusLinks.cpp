/*
 * Connects events and slow start-up results of the services to the main window's view-model. The
 * constructor fills a shared Target, registers callbacks and starts workers; these read the
 * services on their own threads and hand a function with the resulting text or values to
 * Target::Post for the interface thread. The destructor clears Alive, the flag that Post tests,
 * while the shared ownership in callbacks and workers keeps Target itself valid.
 */
#include "app/workflow/StatusLinks.h"

#include <QStringList>

#include "app/common/Fmt.h"
#include "app/common/Log.h"
#include "app/services/UpdateService.h"
#include "app/viewmodels/QtText.h"
#include "app/viewmodels/UiDispatch.h"

namespace velmaro::app::workflow {
namespace {

using app::vm::Q;

}  // namespace

StatusLinks::StatusLinks(AppServices& services, vm::MainViewModel& workflow, bool followUpdates)
    : services_(services), target_(std::make_shared<Target>()) {
    target_->Workflow = &workflow;
    // Set before the watch starts, so its first report finds a listener. Alive is tested before
    // the services are touched, because the captured reference does not keep them alive.
    services_.MoverChanged = [&services, target = target_] {
        if (!target->Alive) return;
        target->Post([status = services.MoverStatus(), launch = services.MoverLaunch()](vm::MainViewModel& vm) {
            vm.Status()->UpdateMover(status, launch);
        });
    };
    services_.StartMoverWatch();
    ShowStartWarnings();
    StartLan();
    FollowPrinters();
    FollowProcessor();
    if (followUpdates) {
        UpdateService& updates = UpdateService::Current();
        updates.Changed = [target = target_] { target->Post([](vm::MainViewModel& vm) { vm.Update()->Refresh(); }); };
        updates.StartBackground();
    }
}

StatusLinks::~StatusLinks() {
    target_->Alive = false;
}

void StatusLinks::Target::Post(std::function<void(vm::MainViewModel&)> fn) const {
    // Alive is tested when posting, not when fn runs; a function already queued uses only the
    // workflow and what it captured.
    if (!Alive || !QCoreApplication::instance()) return;
    const QPointer<vm::MainViewModel> workflow = Workflow;
    vm::Ui::PostTo(workflow, [workflow, fn = std::move(fn)] { fn(*workflow); });
}

void StatusLinks::StartLan() {
    vm::Ui::RunOnPool([&services = services_, target = target_] {
        if (!target->Alive) return;
        services.StartLan();
        const std::shared_ptr<LanService> lan = services.Lan();
        if (!lan) {
            target->Post([](vm::MainViewModel& vm) { vm.Status()->setLanText(QStringLiteral("İç ağ: kapalı")); });
            return;
        }
        // The callback lives inside the service's own subscription; a shared pointer there would
        // make the service keep itself alive.
        const std::weak_ptr<LanService> weak = lan;
        lan->Subscribe(
            [target, weak] {
                const std::shared_ptr<LanService> running = weak.lock();
                if (!running) return;
                target->Post([text = Q(running->Short())](vm::MainViewModel& vm) { vm.Status()->setLanText(text); });
            },
            [target](const std::string& notice) {
                target->Post([text = Q(notice)](vm::MainViewModel& vm) { vm.ShowNotice(text); });
            });
        // Posted once after subscribing, so the line is filled even when no change follows.
        target->Post([text = Q(lan->Short())](vm::MainViewModel& vm) { vm.Status()->setLanText(text); });
    });
}

void StatusLinks::FollowPrinters() {
    // The printer source and the remembered name are copied here, so the worker does not read the
    // container.
    vm::Ui::RunOnPool([target = target_, printers = services_.Printers, remembered = services_.Settings.Printer] {
        const std::vector<print::PrinterInfo> listed = printers.get();  // never fails: an empty list instead
        QStringList names;
        QString preferred;
        for (const print::PrinterInfo& printer : listed) {
            names.append(Q(printer.Name));
            if (printer.IsDefault && preferred.isEmpty()) preferred = Q(printer.Name);
        }
        target->Post([names, preferred, remembered = Q(remembered.value_or(""))](vm::MainViewModel& vm) {
            vm.Status()->SetPrinters(names, preferred, remembered);
        });
    });
}

std::optional<std::string> StatusLinks::StartWarnings(const AppServices& services) {
    std::string warnings;
    // Problems "A" and "B" join as "A · B"; a single one gets no separator.
    for (const std::optional<std::string>& problem : {services.Settings.LoadProblem, services.Packages.LoadProblem()})
        if (problem) warnings += (warnings.empty() ? "" : " · ") + *problem;
    if (warnings.empty()) return std::nullopt;
    return warnings;
}

void StatusLinks::ShowStartWarnings() {
    const std::optional<std::string> warnings = StartWarnings(services_);
    if (!warnings) return;
    // Only when nothing else is shown: an archive error of the start-up stays in front.
    target_->Post([text = Q(*warnings)](vm::MainViewModel& vm) {
        // Tested on the interface thread at delivery, so an error set after the posting counts
        // too.
        if (vm.ErrorText().isEmpty()) vm.setErrorText(text);
    });
}

void StatusLinks::FollowProcessor() {
    vm::Ui::RunOnPool([target = target_, processor = services_.Processor] {
        std::optional<std::string> failure;
        try {
            failure = AppServices::ModelProblem(processor.get()->Pool());
        } catch (const std::exception& error) {
            failure = vm::Ui::InnermostMessage(error);
        }
        if (failure) Log::Write("model hatası: " + *failure);
        // Posted on success as well, with no failure set, so the status line hears of both
        // outcomes.
        target->Post([failure](vm::MainViewModel& vm) { vm.Status()->SetProcessorStatus(failure); });
    });
}

}  // namespace velmaro::app::workflow
