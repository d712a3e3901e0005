/*
 * Builds a small network of job number nodes inside one process for the tests. Add connects a node
 * to the shared hub, clock and a store, and records what the node reports in its Member. The node
 * stays idle until it is started, through StartAll or on its own. Time passes only when the clock
 * is advanced, so a test either moves it directly or lets Await and Allocate do so until a result
 * is there.
 */
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "network/JobNumberNode.h"
#include "network/support/LanFixtures.h"
#include "network/support/LanHub.h"
#include "network/support/ManualLanClock.h"

namespace velmaro::network::test {

// Every cluster's clock begins here, so tests can place row stamps relative to it.
constexpr std::int64_t kStartMs = 1'765'000'000'000;

// Nodes of one studio on an in-memory hub, all driven by one hand-moved clock.
class HubCluster {
public:
    struct Member {
        std::string Address;
        std::shared_ptr<InMemoryJobNumberStore> Store;
        std::unique_ptr<JobNumberNode> Node;
        std::vector<RenumberInfo> Renumbered;
        std::vector<std::string> Warnings;
        std::vector<JobSavedAnnouncement> Saved;
        std::vector<std::string> Errors;
    };

    explicit HubCluster(std::uint64_t seed = 1)
        : clock(std::make_shared<ManualLanClock>(kStartMs)), hub(std::make_shared<LanHub>(*clock, seed)), seed_(seed) {}

    // The studio code and key are the same for all callers, while id and seed tell nodes apart.
    // Time is not set here; the caller must supply the cluster's clock.
    static JobNumberNodeOptions Options(Guid id, std::uint64_t seed) {
        JobNumberNodeOptions options;
        options.StudioCode = "K7M";
        options.Key = TestKey();
        options.PcId = id;
        options.Random = std::make_shared<LanRandom>(seed);
        return options;
    }

    // Pass a store to start from existing rows; otherwise the node gets an empty one. The returned
    // reference stays valid as more members are added, because the vector holds pointers.
    Member& Add(Guid id, std::shared_ptr<InMemoryJobNumberStore> store = nullptr,
                const std::function<void(JobNumberNodeOptions&)>& adjust = {}) {
        auto member = std::make_unique<Member>();
        member->Address = "10.0.0." + std::to_string(members.size() + 1) + ":47215";
        member->Store = store ? store : std::make_shared<InMemoryJobNumberStore>();
        // With seed 1 the nodes get 1000, 1001 and so on: different from each other, the same in
        // every run.
        JobNumberNodeOptions options = Options(id, seed_ * 1000 + members.size());
        options.Time = clock;
        // Runs after the defaults, so it can override them, except for ReportError, which is set
        // afterwards.
        if (adjust) adjust(options);
        // The callbacks need a pointer that still works after the unique_ptr is moved into
        // members.
        Member* raw = member.get();
        options.ReportError = [raw](const std::string& text) { raw->Errors.push_back(text); };
        member->Node = std::make_unique<JobNumberNode>(options, hub->Connect(member->Address), member->Store);
        member->Node->SetHandlers({[raw](const JobSavedAnnouncement& a) { raw->Saved.push_back(a); },
                                   [raw](const std::string& w) { raw->Warnings.push_back(w); },
                                   [raw](const RenumberInfo& r) { raw->Renumbered.push_back(r); }});
        members.push_back(std::move(member));
        return *members.back();
    }

    void StartAll() {
        for (auto& member : members)
            member->Node->Start();
    }

    // Runs the clock until the allocation ends; its result or error.
    template <typename T>
    T Await(std::future<T>& task, std::int64_t limitMs = 60'000) {
        // Polls without blocking, because the clock moves only in this call and a plain wait would
        // never see the timers fire.
        clock->AdvanceUntil([&] { return task.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                            limitMs, 5);
        // Rethrows the allocation's exception if it failed, and uses up the future.
        return task.get();
    }

    AllocatedNumber Allocate(Member& member, const std::string& week = "2451") {
        auto task = member.Node->AllocateAsync(week);
        return Await(task);
    }

    // Must stay declared before hub, whose constructor takes a reference to the clock.
    std::shared_ptr<ManualLanClock> clock;
    std::shared_ptr<LanHub> hub;
    std::vector<std::unique_ptr<Member>> members;

private:
    std::uint64_t seed_;
};

}  // namespace velmaro::network::test
