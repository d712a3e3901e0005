/*
 * Runs an operator action either directly or as an asynchronous one that ignores further calls
 * until done arrives.
 */
#include "app/viewmodels/Command.h"

#include <QPointer>
#include <memory>

#include "app/viewmodels/UiDispatch.h"

namespace velmaro::app::vm {

Command::Command(Plain run, QObject* parent) : QObject(parent), plain_(std::move(run)) {}
Command::Command(Async run, QObject* parent) : QObject(parent), async_(std::move(run)) {}

void Command::setRunning(bool on) {
    if (running_ == on) return;
    running_ = on;
    emit canExecuteChanged();
}

void Command::execute(const QVariant& parameter) {
    if (plain_) {
        Ui::Guard([&] { plain_(parameter); });
        return;
    }
    if (running_) return;
    setRunning(true);
    QPointer<Command> self(this);
    // done may be called once, from the UI thread, at any later time.
    auto once = std::make_shared<bool>(false);
    auto done = [self, once] {
        if (*once) return;
        *once = true;
        if (self) self->setRunning(false);
    };
    // A body that throws may or may not have called done already; this call enables the command
    // again, and once lets only the first one count.
    if (!Ui::Guard([&] { async_(parameter, done); })) done();
}

}  // namespace velmaro::app::vm
