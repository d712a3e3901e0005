#pragma once

#include <QObject>
#include <QVariant>
#include <functional>

namespace velmaro::app::vm {

// An operator action as a bindable object. A plain command is always enabled;
// an asynchronous one is disabled from its start until it calls done.
class Command : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canExecute READ canExecute NOTIFY canExecuteChanged)
    Q_PROPERTY(bool running READ running NOTIFY canExecuteChanged)

public:
    using Plain = std::function<void(const QVariant&)>;
    using Async = std::function<void(const QVariant&, std::function<void()> done)>;

    Command(Plain run, QObject* parent);
    Command(Async run, QObject* parent);

    bool canExecute() const { return !running_; }
    bool running() const { return running_; }
    bool isAsync() const { return static_cast<bool>(async_); }

    // A failure of the body is logged ("UI HATASI: ") and does not leave an
    // asynchronous command disabled.
    Q_INVOKABLE void execute(const QVariant& parameter = {});

signals:
    void canExecuteChanged();

private:
    void setRunning(bool on);

    Plain plain_;
    Async async_;
    bool running_ = false;
};

}  // namespace velmaro::app::vm
