/*
 * Runs the node's start and end, the cycle every action passes through, and the table of
 * job-number rows. Run performs an action under the lock, where it changes rows through Put and
 * queues packets and callbacks; after releasing the lock it waits for the store if needed, sends
 * the packets and runs the callbacks. Timers enter through the same path. Put keeps the per-week
 * indexes in step with the table, and Merge settles each incoming row against the local one.
 */
#include "network/JobNumberNode.h"

#include <algorithm>
#include <iostream>

#include "network/AllocOp.h"

namespace velmaro::network {

namespace {

void ReportToStandardError(const std::string& text) {
    std::cerr << "velmaro lan: " << text << '\n';
}

}  // namespace

JobNumberNode::JobNumberNode(JobNumberNodeOptions options, std::shared_ptr<ILanTransport> transport,
                             std::shared_ptr<IJobNumberStore> store)
    : options_(std::move(options)), transport_(std::move(transport)), store_(std::move(store)),
      clock_(options_.Time ? options_.Time : SystemLanClock()),
      random_(options_.Random ? options_.Random : LanRandom::FromSystem()),
      codec_(Wire::DeriveKey(options_.Key, options_.StudioCode), options_.StudioCode),
      replay_(options_.ReplayWindowMs) {
    if (!options_.ReportError) options_.ReportError = ReportToStandardError;
}

JobNumberNode::~JobNumberNode() {
    Dispose();
}

// Works in three steps: the table is loaded under the lock, the transport is started without it,
// and the first announcements go through Run. If the node is disposed in between, Run does
// nothing.
void JobNumberNode::Start() {
    {
        std::lock_guard lock(mutex_);
        if (disposed_) throw ObjectDisposedError("JobNumberNode");
        if (started_) throw InvalidOperationError("already started");
        started_ = true;
        // Leaves room for 1024 packets per millisecond of clock time, so a restarted node begins
        // above the counters of its earlier run as long as the clock has moved on and that rate
        // was not exceeded. At 1000 ms the counter starts at 1,024,000.
        counter_ = static_cast<std::uint64_t>(clock_->NowMs()) << 10;
        // Not marked dirty: these rows have just come from the store.
        for (const JobNumberRow& row : store_->Load())
            Put(row, false);
    }
    transport_->Start(
        [this](std::vector<std::uint8_t> bytes, const std::string& sender) { OnPacket(std::move(bytes), sender); });
    Run(
        [this] {
            const std::int64_t now = clock_->NowMs();
            // OwnRows returns copies, so Put may change the table during the loop. The renewed
            // lease is not marked dirty and causes no write.
            for (JobNumberRow row : OwnRows(JobState::Ayrildi)) {
                row.LeaseMs = now + options_.LeaseMs;
                Put(row, false);
            }
            PruneOldWeeks(now);
            SendNabiz();
            SendFull(now);
            ResumeRenumbering();
            heartbeatTimer_ = MakeTimer([this] { Heartbeat(); });
            heartbeatTimer_->Arm(Jitter(options_.HeartbeatIntervalMs), options_.HeartbeatIntervalMs);
            fullPushTimer_ = MakeTimer([this] { SendFull(clock_->NowMs()); });
            fullPushTimer_->Arm(Jitter(options_.FullPushIntervalMs), options_.FullPushIntervalMs);
        },
        false);
}

void JobNumberNode::Dispose() {
    std::vector<Deferred> deferred;
    std::vector<std::unique_ptr<ILanTimer>> timers;
    {
        std::lock_guard lock(mutex_);
        if (disposed_) return;
        disposed_ = true;
        // Moved out so that the timers are destroyed after the lock is released. Work that is
        // already waiting for the lock then finds disposed_ set and returns.
        timers.push_back(std::move(heartbeatTimer_));
        timers.push_back(std::move(fullPushTimer_));
        // A copy, so the loop does not depend on what Finish does to open_.
        const std::vector<OpPtr> open = open_;
        for (const OpPtr& op : open) {
            Finish(*op);
            // A renumbering has no completion. For an allocation, whoever waits on the future gets
            // an exception instead of waiting forever.
            if (op->Completion) {
                DeferCompletion([completion = op->Completion] {
                    completion->set_exception(std::make_exception_ptr(ObjectDisposedError("JobNumberNode")));
                });
            }
        }
        try {
            FlushStore();
        } catch (const std::exception& e) {
            Report(std::string("saving the job-number table failed: ") + e.what());
        }
        deferred.swap(deferred_);
        // Packets not yet handed to the transport are dropped.
        outbox_.clear();
    }
    try {
        store_->WaitUntilSaved();
    } catch (const std::exception& e) {
        Report(std::string("saving the job-number table failed: ") + e.what());
    }
    timers.clear();
    transport_->Dispose();
    RunDeferred(deferred, false);
}

// The action's exception is held back until the end, so rows it changed before throwing are still
// handed to the store and completions still run. Its packets are not sent in that case. If both
// the action and the save fail, the caller gets the action's error.
void JobNumberNode::Run(const std::function<void()>& action, bool userCall) {
    std::vector<std::vector<std::uint8_t>> outbox;
    std::vector<Deferred> deferred;
    std::exception_ptr actionError;
    std::exception_ptr saveError;
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // Background work ends quietly after Dispose; a user call still runs its action, so the
        // action can throw to the caller.
        if (disposed_ && !userCall) return;
        try {
            action();
        } catch (...) {
            actionError = std::current_exception();
        }
        try {
            changed = FlushStore();
        } catch (...) {
            saveError = std::current_exception();
        }
        // Swapped out under the lock, so each packet and callback is taken by exactly one Run, and
        // callbacks run without the lock.
        outbox.swap(outbox_);
        deferred.swap(deferred_);
    }
    // The table is written off the lock. A caller hears of a change only once
    // it is on the disk, so that a crash cannot take back what was confirmed;
    // packets that merely merged other PCs' rows need not wait (those PCs send
    // them again), which keeps the receive thread off the disk.
    const bool acknowledges = (userCall && changed) || std::any_of(deferred.begin(), deferred.end(),
                                                                   [](const auto& d) { return d.Acknowledges; });
    if (acknowledges && !saveError) {
        try {
            store_->WaitUntilSaved();
        } catch (...) {
            saveError = std::current_exception();
        }
    }
    if (!actionError) {
        for (const auto& packet : outbox) {
            try {
                transport_->Send(packet);
            } catch (...) {
                // A single lost datagram is what the protocol is built to survive.
            }
        }
    }
    RunDeferred(deferred, actionError != nullptr);
    if (actionError) std::rethrow_exception(actionError);
    if (saveError) std::rethrow_exception(saveError);
}

// With completionsOnly set, event callbacks are skipped but completions still run, so no caller is
// left waiting after a failed action. A callback that throws does not hold up those after it.
void JobNumberNode::RunDeferred(std::vector<Deferred>& actions, bool completionsOnly) {
    for (Deferred& deferred : actions) {
        if (completionsOnly && !deferred.Completion) continue;
        try {
            deferred.Action();
        } catch (const std::exception& e) {
            Report(std::string("a job-number event handler failed: ") + e.what());
        } catch (...) {
            Report("a job-number event handler failed");
        }
    }
}

void JobNumberNode::Report(const std::string& text) {
    try {
        options_.ReportError(text);
    } catch (...) {
        // Reporting is the last resort; there is nobody left to tell.
    }
}

// Takes no lock itself; the caller must hold mutex_, under which both flags are written.
void JobNumberNode::ThrowIfNotRunning() const {
    if (disposed_) throw ObjectDisposedError("JobNumberNode");
    if (!started_) throw InvalidOperationError("Start() first");
}

std::unique_ptr<ILanTimer> JobNumberNode::MakeTimer(std::function<void()> work) {
    return clock_->CreateTimer([this, work = std::move(work)] {
        // Errors are reported here because no caller of a timer could catch them.
        try {
            Run(work, false);
        } catch (const std::exception& e) {
            Report(std::string("job-number timer work failed: ") + e.what());
        }
    });
}

const JobNumberRow* JobNumberNode::Get(const std::string& week, std::int32_t seq) const {
    const auto w = table_.find(week);
    if (w == table_.end()) return nullptr;
    const auto r = w->second.find(seq);
    return r == w->second.end() ? nullptr : &r->second;
}

// highest_ and newest_ only rise: after sequence 7, storing 3 leaves the highest at 7. dirty_ is
// keyed by week and sequence, so several changes to one row before a flush are saved once, in
// their latest form.
void JobNumberNode::Put(const JobNumberRow& row, bool dirty) {
    auto [week, added] = table_.try_emplace(row.Week);
    if (added) weekOrder_.push_back(row.Week);
    week->second[row.Seq] = row;
    auto [highest, newHighest] = highest_.try_emplace(row.Week, row.Seq);
    if (!newHighest) highest->second = std::max(highest->second, row.Seq);
    auto [newest, newNewest] = newest_.try_emplace(row.Week, row.StampMs);
    if (!newNewest) newest->second = std::max(newest->second, row.StampMs);
    if (dirty) dirty_[{row.Week, row.Seq}] = row;
}

void JobNumberNode::Merge(const JobNumberRow& incoming) {
    if (incoming.Seq < 0 || incoming.Seq > JobNumberRow::MaxSeq || !Wire::IsWeek(incoming.Week)) return;
    const JobNumberRow* existing = Get(incoming.Week, incoming.Seq);
    JobNumberRow copy = incoming;
    if (!existing) {
        // OldSeq is this PC's own record of a replaced number, so a value from outside is not
        // taken over.
        copy.OldSeq = -1;
        Put(copy, true);
        return;
    }
    // Copied because Put overwrites the row that existing points to, and LostOwnRow needs the
    // earlier one.
    const JobNumberRow local = *existing;
    const int order = Compare(local, incoming);
    if (order > 0) return;
    if (order < 0) {
        copy.OldSeq = incoming.Owner == options_.PcId ? local.OldSeq : -1;
        // OwedRenumber also stays as it is here, whatever the incoming row says.
        copy.OwedRenumber = local.OwedRenumber;
        Put(copy, true);
        const bool ownLive =
            local.Owner == options_.PcId && (local.State == JobState::Ayrildi || local.State == JobState::Kaydedildi);
        // Called after Put, so the table already shows the winning row when the loss is handled.
        if (ownLive && incoming.Owner != options_.PcId) LostOwnRow(local);
        return;
    }
    copy = local;
    // For rows that compare equal, the later lease wins and Temporary stays only if both sides
    // have it, so the order of arrival does not matter. Leases 500 and 800 give 800.
    copy.LeaseMs = std::max(local.LeaseMs, incoming.LeaseMs);
    copy.Temporary = local.Temporary && incoming.Temporary;
    // A longer lease alone updates the table without a disk write; a change of Temporary is saved.
    if (copy != local) Put(copy, copy.Temporary != local.Temporary);
}

std::vector<JobNumberRow> JobNumberNode::OwnRows(JobState state) const {
    std::vector<JobNumberRow> rows;
    for (const std::string& week : weekOrder_) {
        for (const auto& [seq, row] : table_.at(week)) {
            if (row.Owner == options_.PcId && row.State == state) rows.push_back(row);
        }
    }
    return rows;
}

std::vector<JobNumberRow> JobNumberNode::WeekRows(const std::string& week) const {
    std::vector<JobNumberRow> rows;
    if (const auto w = table_.find(week); w != table_.end()) {
        for (const auto& [seq, row] : w->second)
            rows.push_back(row);
    }
    return rows;
}

// An unknown week gives -1, so adding one yields 0, the lowest sequence Merge accepts.
std::int32_t JobNumberNode::Highest(const std::string& week) const {
    const auto it = highest_.find(week);
    return it == highest_.end() ? -1 : it->second;
}

bool JobNumberNode::FlushStore() {
    if (dirty_.empty()) return false;
    std::vector<JobNumberRow> rows;
    rows.reserve(dirty_.size());
    for (auto& [slot, row] : dirty_)
        rows.push_back(std::move(row));
    dirty_.clear();
    store_->Save(rows);
    return true;
}

// A week goes only when its newest stamp is too old, no row is in use and no operation is open for
// it. With a keep time of 1000 and now at 5000, a newest stamp of 4000 stays and 3999 may go.
void JobNumberNode::PruneOldWeeks(std::int64_t now) {
    std::vector<std::string> old;
    for (const std::string& week : weekOrder_) {
        if (newest_.at(week) >= now - options_.KeepWeeksMs) continue;
        const auto& rows = table_.at(week);
        const bool inUse = std::any_of(rows.begin(), rows.end(), [&](const auto& entry) {
            const JobNumberRow& row = entry.second;
            return row.OwedRenumber || row.State == JobState::Ayrildi;
        });
        const bool operating =
            std::any_of(open_.begin(), open_.end(), [&](const OpPtr& op) { return op->Week == week; });
        if (!inUse && !operating) old.push_back(week);
    }
    if (old.empty()) return;
    // The weeks were collected first because this loop erases from weekOrder_, which the loop
    // above walks through.
    for (const std::string& week : old) {
        table_.erase(week);
        highest_.erase(week);
        newest_.erase(week);
        // Pending rows of the week must go too, or the next flush would put them back into the
        // store after DropWeeks.
        std::erase_if(dirty_, [&](const auto& entry) { return entry.first.first == week; });
        std::erase_if(renumberMap_, [&](const auto& entry) { return entry.first.first == week; });
        std::erase(weekOrder_, week);
    }
    store_->DropWeeks(old);
}

// Only seals the packet and queues it; Run sends it once the lock is released. The counter rises
// under the lock, so queued packets carry it in order.
void JobNumberNode::Send(PacketType type, const LanCodec::BodyWriter& body) {
    PacketHeader header;
    header.Type = type;
    header.Sender = options_.PcId;
    header.Counter = ++counter_;
    header.SentMs = clock_->NowMs();
    header.Nonce = random_->NextNonNegative63();
    outbox_.push_back(codec_.Seal(header, body));
    ++stats_.Sent;
}

void JobNumberNode::SendEntry(PacketType type, const JobNumberRow& row) {
    Send(type, [&row](Wire::Writer& writer) { writer.Entry(row); });
}

std::int64_t JobNumberNode::Jitter(std::int64_t intervalMs) {
    // Gives between half and the whole interval: 10000 with a random 0.5 becomes 7500. Nodes
    // started together thus spread their first sends.
    return static_cast<std::int64_t>(static_cast<double>(intervalMs) * (0.5 + 0.5 * random_->NextDouble()));
}

std::vector<PeerInfo> JobNumberNode::Peers() const {
    std::lock_guard lock(mutex_);
    std::vector<PeerInfo> peers;
    for (const auto& [id, peer] : peers_)
        peers.push_back({id, peer.Address, peer.LastSeenMs});
    return peers;
}

LanStats JobNumberNode::Stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

std::vector<JobNumberRow> JobNumberNode::Rows() const {
    std::lock_guard lock(mutex_);
    std::vector<JobNumberRow> rows;
    for (const std::string& week : weekOrder_) {
        for (const auto& [seq, row] : table_.at(week))
            rows.push_back(row);
    }
    return rows;
}

std::vector<RenumberInfo> JobNumberNode::Replacements() const {
    std::lock_guard lock(mutex_);
    std::vector<RenumberInfo> replacements;
    for (const std::string& week : weekOrder_) {
        for (const auto& [seq, row] : table_.at(week)) {
            // OldSeq is -1 for a row that replaced nothing. A row with sequence 12 and OldSeq 7 is
            // reported as 7 replaced by 12.
            if (row.Owner != options_.PcId || row.OldSeq < 0 || row.State == JobState::Bosaldi) continue;
            replacements.push_back({week, row.OldSeq, seq, row.State == JobState::Kaydedildi, row.Temporary});
        }
    }
    return replacements;
}

}  // namespace velmaro::network
