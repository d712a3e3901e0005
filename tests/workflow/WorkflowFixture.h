#pragma once

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <chrono>
#include <functional>
#include <memory>

#include "app/workflow/WorkflowServices.h"
#include "services/JobFixture.h"

namespace velmaro::app::testing {

// One QCoreApplication for the whole binary: the view-models need no window.
inline QCoreApplication& QtApp() {
    static int argc = 1;
    static char name[] = "test_workflow";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// Runs the event loop until cond holds or limitMs pass; whether it held.
inline bool Eventually(const std::function<bool()>& cond, int limitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// The studio PC of the job tests with the workflow's services over it. Every
// worker of the pool has ended before the services go.
class WorkflowFixture : public JobFixture {
protected:
    WorkflowFixture() { QtApp(); }
    ~WorkflowFixture() override { QThreadPool::globalInstance()->waitForDone(); }

    workflow::WorkflowServices ports_{Services()};
};

}  // namespace velmaro::app::testing
