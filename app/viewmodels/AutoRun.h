#pragma once

#include <QObject>
#include <QString>
#include <coroutine>
#include <functional>

#include "app/viewmodels/MainViewModel.h"

namespace velmaro::app::vm {

// The unattended run of --auto: drives one customer job through the same
// operations an operator uses, takes the named screenshots and ends with
// AutoDone. Every dead end (nothing new on the card, a job that cannot be
// opened or processed, a step that is refused, a wait that never ends) also
// ends it, with a log line and a failing exit code, so it never hangs.
class AutoRun : public QObject {
    Q_OBJECT
public:
    // The whole run may take at most overallLimitMs; each wait for the print
    // preview at most waitLimitMs.
    AutoRun(MainViewModel& vm, int overallLimitMs = 15 * 60 * 1000, int waitLimitMs = 120 * 1000);
    // A script still waiting is ended with the run: its timers and callbacks
    // go with this object, so nothing would resume it again.
    ~AutoRun() override;

    // 0 after a run that output its sheet, 1 after any failure.
    int ExitCode() const { return failed_ || vm_.AutoFailed() ? 1 : 0; }
    bool Ended() const { return ended_; }

signals:
    // Raised once, after the view-model's AutoDone, with the exit code.
    void Finished(int exitCode);

private:
    void Start();
    void Fail(const std::string& logLine);

    struct Task;
    struct Awaiter;
    struct Delay;
    // Resumes the waiting script (when it still waits at h).
    void Resume(std::coroutine_handle<> h);
    Task Script();
    // An awaitable that starts start(done) and resumes the script once done
    // was called. The awaiter itself holds only a pointer: the function waits
    // here, so nothing of it is destroyed twice by the coroutine machinery.
    Awaiter Await(std::function<void(std::function<void()>)> start);

    std::function<void(std::function<void()>)> pending_;
    std::coroutine_handle<> waiting_;  // the script's frame while it waits

    MainViewModel& vm_;
    int waitLimitMs_;
    bool started_ = false;
    bool failed_ = false;
    bool ended_ = false;
};

}  // namespace velmaro::app::vm
