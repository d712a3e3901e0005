#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/services/ImportSession.h"
#include "app/viewmodels/Ports.h"

namespace velmaro::app::workflow {

// The import of one source as the workflow sees it: the service's session,
// whose frame events become snapshots (each converted once, when the frame
// changes) handed to the workflow's callbacks on the session's threads.
class WorkflowImport : public vm::IImportSession {
public:
    WorkflowImport(const std::vector<CardFrame>& frames, std::shared_ptr<pipeline::Processor> processor);
    ~WorkflowImport() override;

    void Start(std::function<void(vm::FramePtr, vm::FrameEvent)> changed, std::function<void()> allScored) override;
    std::vector<vm::FramePtr> Frames() const override;
    vm::FramePtr Frame(const std::string& path) const override;
    vm::GroupingInfo Group() override;
    void Prioritize(const std::string& path) override;
    double ElapsedMs() const override;
    void Dispose() override;

    ImportSession* ServiceSession() override { return session_.get(); }

private:
    // What the session's threads reach: kept alive by them, never by the workflow.
    struct Hub {
        mutable std::mutex Lock;
        std::vector<std::string> Order;
        std::map<std::string, vm::FramePtr> Snapshots;
        std::map<std::string, vm::CardFrameInfo> Files;
        std::function<void(vm::FramePtr, vm::FrameEvent)> Changed;
        std::function<void()> AllScored;

        void OnChanged(const std::shared_ptr<FrameData>& frame, FrameEvent event);
        void OnAllScored();
    };

    std::shared_ptr<Hub> hub_;
    std::unique_ptr<ImportSession> session_;
};

}  // namespace velmaro::app::workflow
