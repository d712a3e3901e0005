#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "base/Errors.h"
#include "network/Guid.h"
#include "network/JobNumberRow.h"
#include "network/JobNumberStore.h"
#include "network/LanClock.h"
#include "network/LanCodec.h"
#include "network/LanRandom.h"
#include "network/LanRecords.h"
#include "network/LanTransport.h"
#include "network/ReplayGuard.h"

namespace velmaro::network {

// A call on a node that was disposed.
class ObjectDisposedError : public InvalidOperationError {
public:
    explicit ObjectDisposedError(const std::string& objectName)
        : InvalidOperationError("cannot use a disposed object: " + objectName) {}
};

struct JobNumberNodeOptions {
    std::string StudioCode;
    std::vector<std::uint8_t> Key;  // the studio's LAN key, at least 16 bytes
    Guid PcId;
    std::shared_ptr<ILanClock> Time;    // the system clock when empty
    std::shared_ptr<LanRandom> Random;  // seeded from the system when empty
    // Failures that no caller can receive: an event handler that threw, a state
    // file save that failed during timer work. Standard error when empty.
    std::function<void(const std::string&)> ReportError;

    std::int64_t QueryWaitMs = 150;
    int QueryTries = 3;
    std::int32_t FirstSeq = 1;
    int ReserveAttempts = 60;
    std::int64_t ReserveWaitMs = 150;
    std::int64_t BackoffMinMs = 20;
    std::int64_t BackoffMaxMs = 80;
    std::int64_t HeartbeatIntervalMs = 10'000;
    std::int64_t FullPushIntervalMs = 30'000;
    std::int64_t LeaseMs = 15 * 60'000;
    std::int64_t ReplayWindowMs = 5 * 60'000;
    std::int64_t PeerMemoryMs = 24 * 3'600'000LL;
    std::int64_t PeerSilenceMs = 35'000;
    std::int64_t FullPushHorizonMs = 8 * 24 * 3'600'000LL;
    // A week whose newest row is older than this, with no open reservation
    // (their owners announce them at every heartbeat) and no renumbering owed
    // in it, is dropped from the table and the
    // state file: no PC with a sane clock hands out its numbers any more, and
    // full pushes stopped carrying it long before. The job index keeps every
    // number for good.
    std::int64_t KeepWeeksMs = 120 * 24 * 3'600'000LL;
};

// One studio PC's share of the replicated job-number table. Every PC keeps all
// rows; one total order over row versions makes every PC settle on the same
// winner for each (week, sequence). All state changes run inside Run under one
// lock; packets, events and task completions leave after the lock is released.
class JobNumberNode {
public:
    struct Handlers {
        std::function<void(const JobSavedAnnouncement&)> JobSavedReceived;
        std::function<void(const std::string&)> NetworkWarning;
        std::function<void(const RenumberInfo&)> Renumbered;
    };

    JobNumberNode(JobNumberNodeOptions options, std::shared_ptr<ILanTransport> transport,
                  std::shared_ptr<IJobNumberStore> store);
    ~JobNumberNode();
    JobNumberNode(const JobNumberNode&) = delete;
    JobNumberNode& operator=(const JobNumberNode&) = delete;

    // Set before Start.
    void SetHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

    void Start();
    void Dispose();

    // A sequence of the week that no other PC uses; ends with the number, with
    // InvalidOperationError ("could not reserve a job number", "week is full"),
    // with ObjectDisposedError, or with OperationCancelledError.
    std::future<AllocatedNumber> AllocateAsync(const std::string& week, std::stop_token cancel = {});
    // Both follow renumbering: a number that was replaced acts on its replacement.
    void Commit(const std::string& week, std::int32_t seq);
    void Release(const std::string& week, std::int32_t seq);
    void AnnounceJobSaved(const JobSavedAnnouncement& announcement);

    std::vector<PeerInfo> Peers() const;
    LanStats Stats() const;
    // A copy of the table, weeks in the order first seen, sequences ascending.
    std::vector<JobNumberRow> Rows() const;
    // Every number of this PC that replaced a lost one and is not released,
    // as the table holds it now (also after a restart).
    std::vector<RenumberInfo> Replacements() const;
    const Guid& PcId() const { return options_.PcId; }

private:
    struct AllocOp;
    using OpPtr = std::shared_ptr<AllocOp>;
    using Slot = std::pair<std::string, std::int32_t>;

    struct Peer {
        std::string Address;
        std::int64_t LastSeenMs = 0;
        std::int64_t LastCompleteMs = INT64_MIN;
    };

    struct Deferred {
        std::function<void()> Action;
        bool Completion = false;  // a task's end: runs even when the action failed
        // Tells a caller of a change to the table: runs only once the table is
        // on the disk.
        bool Acknowledges = false;
    };

    // Core (JobNumberNode.cpp).
    void Run(const std::function<void()>& action, bool userCall);
    void RunDeferred(std::vector<Deferred>& actions, bool completionsOnly);
    void Report(const std::string& text);
    void ThrowIfNotRunning() const;
    const JobNumberRow* Get(const std::string& week, std::int32_t seq) const;
    void Put(const JobNumberRow& row, bool dirty);
    void Merge(const JobNumberRow& incoming);
    std::vector<JobNumberRow> OwnRows(JobState state) const;
    // Hands the dirty rows to the store; whether there were any.
    bool FlushStore();
    // Forgets weeks nobody works in any more (see KeepWeeksMs).
    void PruneOldWeeks(std::int64_t now);
    void Send(PacketType type, const LanCodec::BodyWriter& body);
    void SendEntry(PacketType type, const JobNumberRow& row);
    std::int64_t Jitter(std::int64_t intervalMs);
    std::int32_t Highest(const std::string& week) const;
    void Defer(std::function<void()> action) { deferred_.push_back({std::move(action), false, false}); }
    void DeferAcknowledgement(std::function<void()> action) { deferred_.push_back({std::move(action), false, true}); }
    void DeferCompletion(std::function<void()> action) { deferred_.push_back({std::move(action), true, true}); }
    std::unique_ptr<ILanTimer> MakeTimer(std::function<void()> work);

    // Allocation, commit, release and renumbering (JobNumberNodeAllocation.cpp).
    void BeginQuery(AllocOp& op);
    void Step(AllocOp& op);
    void Reserve(AllocOp& op, bool temporary, std::int64_t now);
    void Finish(AllocOp& op);
    void Succeed(AllocOp& op, const JobNumberRow& row);
    void Fail(AllocOp& op, const std::string& message);
    void Cancel(AllocOp& op);
    std::int32_t Resolve(const std::string& week, std::int32_t seq) const;
    // The running renumbering of a lost own number, if any.
    AllocOp* RenumberingOf(const std::string& week, std::int32_t seq) const;
    void DoCommit(const JobNumberRow& row);
    void DoRelease(const JobNumberRow& row);
    void LostOwnRow(const JobNumberRow& lost);
    void StartRenumbering(const std::string& week, std::int32_t lostSeq, JobState replacementState);
    // Marks the lost slot with what its replacement is to become (nothing: no
    // renumbering owed any more); saved with the table.
    void SetOwed(const std::string& week, std::int32_t lostSeq, std::optional<JobState> replacementState);
    // After a restart: the replacements found before, and the ones still owed.
    void ResumeRenumbering();
    OpPtr OpenOperation(const std::string& week);
    std::size_t RecentPeers(std::int64_t now, std::int64_t withinMs) const;

    // Packets, peers and broadcasts (JobNumberNodePackets.cpp).
    void OnPacket(std::vector<std::uint8_t> bytes, const std::string& sender);
    void Handle(const std::vector<std::uint8_t>& bytes, const std::string& sender);
    bool Admit(const OpenedPacket& opened, std::int64_t now);
    void WarnKeyMismatch(const std::string& sender, std::int64_t now);
    void NotePeer(const LanMessage& message, const std::string& sender, std::int64_t now);
    void HandleMessage(const LanMessage& message, std::int64_t now);
    void HandleStatus(const LanMessage& message, std::int64_t now);
    void SendDurum(const std::string& week, bool complete, std::uint32_t nonce, const std::vector<JobNumberRow>& rows);
    void SendNabiz();
    void Heartbeat();
    void SendFull(std::int64_t now);
    void TryClearTemporary(std::int64_t now);
    std::vector<JobNumberRow> WeekRows(const std::string& week) const;

    JobNumberNodeOptions options_;
    std::shared_ptr<ILanTransport> transport_;
    std::shared_ptr<IJobNumberStore> store_;
    std::shared_ptr<ILanClock> clock_;
    std::shared_ptr<LanRandom> random_;
    LanCodec codec_;
    Handlers handlers_;

    mutable std::mutex mutex_;
    ReplayGuard replay_;
    std::vector<std::string> weekOrder_;
    std::map<std::string, std::map<std::int32_t, JobNumberRow>> table_;
    std::map<std::string, std::int32_t> highest_;
    std::map<std::string, std::int64_t> newest_;
    std::map<Slot, JobNumberRow> dirty_;
    std::map<Slot, std::int32_t> renumberMap_;
    std::vector<OpPtr> open_;
    std::map<Slot, OpPtr> renumberOps_;
    std::map<Guid, Peer> peers_;
    std::vector<std::vector<std::uint8_t>> outbox_;
    std::vector<Deferred> deferred_;
    std::uint64_t counter_ = 0;
    std::int64_t lastFullPushMs_ = -(std::int64_t{1} << 62);
    std::int64_t lastKeyWarningMs_ = -(std::int64_t{1} << 62);
    LanStats stats_;
    bool started_ = false;
    bool disposed_ = false;
    std::unique_ptr<ILanTimer> heartbeatTimer_;
    std::unique_ptr<ILanTimer> fullPushTimer_;
};

}  // namespace velmaro::network
