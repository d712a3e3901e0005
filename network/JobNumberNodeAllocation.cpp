// The allocation protocol: a query series asks the other PCs about the week, a
// reservation picks a sequence and announces it, and after a short wait the PC
// confirms that its row still stands or backs off and starts over.

#include <algorithm>

#include "network/AllocOp.h"
#include "network/JobNumberNode.h"

namespace velmaro::network {

namespace {

constexpr std::uint32_t kMaxNonce = 2147483646;
// Bounds the walk in Resolve, so that it ends even if entries in renumberMap_ led back to each
// other.
constexpr int kMaxResolveSteps = 64;
constexpr char kNoPeersWarning[] = "Ağ yok — diğer bilgisayarlar görünmüyor; iş numarası geçici.";

std::string SlotText(const std::string& week, std::int32_t seq) {
    return week + "/" + std::to_string(seq);
}

}  // namespace

// A malformed week throws here directly, before any state changes; later failures of the protocol
// arrive through the future. The future can be fetched after Run because the operation keeps its
// promise alive, even if it has already finished.
std::future<AllocatedNumber> JobNumberNode::AllocateAsync(const std::string& week, std::stop_token cancel) {
    if (!Wire::IsWeek(week)) throw ArgumentError("week must be YYWW");
    OpPtr op;
    Run([&] { op = OpenOperation(week); }, true);
    std::future<AllocatedNumber> task = op->Completion->get_future();
    if (cancel.stop_possible()) {
        // The operation ends up owning this callback through Registration, so a strong pointer
        // here would form a cycle and keep both alive.
        std::weak_ptr<AllocOp> weak = op;
        std::function<void()> onCancel = [this, weak] {
            if (auto target = weak.lock()) Run([&] { Cancel(*target); }, false);
        };
        // Built outside the lock: an already cancelled token runs the callback here.
        auto registration = std::make_unique<std::stop_callback<std::function<void()>>>(cancel, std::move(onCancel));
        // The operation may have finished since Run returned, through its timer or a token that
        // was already cancelled. Finish has then already taken whatever Registration held, so the
        // phase decides under the lock who disposes of the new one.
        std::unique_lock lock(mutex_);
        if (op->Phase != AllocOp::Phases::Done) {
            op->Registration = std::move(registration);
        } else {
            // Unlock first: destroying a stop_callback waits for a callback running on another
            // thread, and that callback needs this lock.
            lock.unlock();
            registration.reset();
        }
    }
    return task;
}

// Must run inside Run. open_ keeps the operation alive while its timer holds only a weak pointer,
// so a late tick cannot revive one that has ended. A set Completion marks an operation that a
// caller waits for; renumberings have none.
JobNumberNode::OpPtr JobNumberNode::OpenOperation(const std::string& week) {
    ThrowIfNotRunning();
    auto op = std::make_shared<AllocOp>();
    op->Week = week;
    op->Completion = std::make_shared<std::promise<AllocatedNumber>>();
    std::weak_ptr<AllocOp> weak = op;
    op->Timer = MakeTimer([this, weak] {
        if (auto target = weak.lock()) Step(*target);
    });
    open_.push_back(op);
    BeginQuery(*op);
    return op;
}

void JobNumberNode::BeginQuery(AllocOp& op) {
    op.Phase = AllocOp::Phases::Querying;
    // A zero count starts a new series with a fresh nonce and no answer yet. Repeats within the
    // series keep both, so an answer noted after an earlier try still counts.
    if (op.QueriesSent == 0) {
        op.Nonce = static_cast<std::uint32_t>(random_->NextInt(1, kMaxNonce));
        op.Answered = false;
    }
    ++op.QueriesSent;
    const std::string week = op.Week;
    const std::uint32_t nonce = op.Nonce;
    Send(PacketType::Query, [&](Wire::Writer& writer) {
        writer.Week(week);
        writer.U32(nonce);
    });
    op.Timer->Arm(options_.QueryWaitMs, 0);
}

std::size_t JobNumberNode::RecentPeers(std::int64_t now, std::int64_t withinMs) const {
    return static_cast<std::size_t>(std::count_if(
        peers_.begin(), peers_.end(), [&](const auto& entry) { return entry.second.LastSeenMs >= now - withinMs; }));
}

// Driven by the operation's timer: every phase that continues arms it again for the next step.
void JobNumberNode::Step(AllocOp& op) {
    const std::int64_t now = clock_->NowMs();
    switch (op.Phase) {
        case AllocOp::Phases::Querying: {
            // With the default options, a PC that heard a peer in the last 24 hours sends up to
            // three queries 150 ms apart and, after about 450 ms of silence, takes a temporary
            // number. Without such a peer, one unanswered query is enough and the number is not
            // temporary. An answer skips the remaining tries.
            const bool peersKnown = RecentPeers(now, options_.PeerMemoryMs) > 0;
            bool temporary = false;
            if (!op.Answered) {
                const int needed = peersKnown ? options_.QueryTries : 1;
                if (op.QueriesSent < needed) {
                    BeginQuery(op);
                    return;
                }
                temporary = peersKnown;
            }
            if (temporary) {
                Defer([this] {
                    if (handlers_.NetworkWarning) handlers_.NetworkWarning(kNoPeersWarning);
                });
            }
            Reserve(op, temporary, now);
            return;
        }
        case AllocOp::Phases::Reserving: {
            const JobNumberRow* row = Get(op.Week, op.Seq);
            // During the wait a row from another PC may have replaced this one. Owner and state
            // alone are not enough: epoch and stamp tie the row to this very reservation.
            if (row && row->Owner == options_.PcId && row->State == JobState::Ayrildi && row->Epoch == op.Epoch &&
                row->StampMs == op.Stamp) {
                Succeed(op, *row);
                return;
            }
            if (++op.Attempts < options_.ReserveAttempts) {
                op.Phase = AllocOp::Phases::BackingOff;
                // The random part keeps two PCs that collided from retrying in step. With the
                // defaults, r = 0.5 gives 20 + 0.5 * 60 = 50 ms.
                const double r = random_->NextDouble();
                const auto delay =
                    options_.BackoffMinMs +
                    static_cast<std::int64_t>(r * static_cast<double>(options_.BackoffMaxMs - options_.BackoffMinMs));
                op.Timer->Arm(delay, 0);
            } else {
                Fail(op, "could not reserve a job number");
            }
            return;
        }
        case AllocOp::Phases::BackingOff:
            // Forces a new nonce and clears Answered, so the next choice of a number waits for
            // fresh answers about the week.
            op.QueriesSent = 0;
            BeginQuery(op);
            return;
        // A tick that was already waiting for the lock when the operation ended lands here.
        case AllocOp::Phases::Done: return;
    }
}

// Takes the lowest released sequence of the week if there is one, otherwise the one after the
// highest. The row is stored and announced at once, but the number counts as won only when Step
// finds it unchanged after the wait.
void JobNumberNode::Reserve(AllocOp& op, bool temporary, std::int64_t now) {
    std::int64_t seq = -1;
    std::int32_t epoch = 0;
    if (const auto week = table_.find(op.Week); week != table_.end()) {
        for (const auto& [candidate, row] : week->second) {
            // A slot that still owes a renumbering is passed over, because its row carries the
            // debt and the new row would wipe it out.
            if (row.State == JobState::Bosaldi && !row.OwedRenumber && !renumberOps_.contains({op.Week, candidate})) {
                seq = candidate;
                // The release already raised the epoch, so a slot first reserved at 0 and then
                // released is reserved again at 1.
                epoch = row.Epoch;
                break;
            }
        }
    }
    // For example, a highest sequence of 7 gives 8 when FirstSeq is 1, but 100 when FirstSeq is
    // 100.
    if (seq < 0) {
        // 64-bit, so that no option or received index can overflow the sum.
        seq = std::max<std::int64_t>(Highest(op.Week), std::int64_t{options_.FirstSeq} - 1) + 1;
        epoch = 0;
    }
    if (seq > JobNumberRow::MaxSeq || seq < 0) {
        Fail(op, "week is full");
        return;
    }
    JobNumberRow row;
    row.Week = op.Week;
    row.Seq = static_cast<std::int32_t>(seq);
    row.Epoch = epoch;
    row.State = JobState::Ayrildi;
    row.Owner = options_.PcId;
    row.StampMs = now;
    row.LeaseMs = now + options_.LeaseMs;
    row.Temporary = temporary;
    row.OldSeq = -1;
    Put(row, true);
    // This PC now holds the number itself. If 5 had once been replaced by 8, a leftover entry
    // would send a commit of the new 5 to 8.
    renumberMap_.erase({op.Week, row.Seq});
    op.Seq = row.Seq;
    op.Epoch = epoch;
    op.Stamp = now;
    op.Temporary = temporary;
    op.Phase = AllocOp::Phases::Reserving;
    SendEntry(PacketType::Reserve, row);
    op.Timer->Arm(options_.ReserveWaitMs, 0);
}

// Drops the node's own references to the operation, so the caller must hold one for as long as it
// goes on using op; the timer and cancellation callbacks do so by locking their weak pointers.
void JobNumberNode::Finish(AllocOp& op) {
    op.Phase = AllocOp::Phases::Done;
    std::erase_if(open_, [&](const OpPtr& candidate) { return candidate.get() == &op; });
    if (op.Timer) op.Timer->Stop();
    // Timer and cancellation registration are destroyed after the lock is
    // released: destroying either may wait for its callback, which needs the lock.
    std::shared_ptr<ILanTimer> timer = std::move(op.Timer);
    // Shared pointers, because std::function accepts only copyable callables and a lambda that
    // owns a unique_ptr is not copyable.
    std::shared_ptr<std::stop_callback<std::function<void()>>> registration = std::move(op.Registration);
    DeferCompletion([timer = std::move(timer), registration = std::move(registration)]() mutable {
        timer.reset();
        registration.reset();
    });
    if (op.IsRenumber) renumberOps_.erase({op.Week, op.OldSeq});
}

void JobNumberNode::Succeed(AllocOp& op, const JobNumberRow& row) {
    // The argument refers into the table, where the calls below overwrite the same entry; a
    // release would also clear Temporary before it is reported.
    const JobNumberRow reserved = row;
    Finish(op);
    if (op.Completion) {
        DeferCompletion(
            [completion = op.Completion, number = AllocatedNumber{reserved.Week, reserved.Seq, reserved.Temporary}] {
                completion->set_value(number);
            });
        return;
    }
    // From here on a caller that still knows the old number reaches the new one. The map lives in
    // memory; OldSeq on the row is what lets ResumeRenumbering rebuild it.
    renumberMap_[{op.Week, op.OldSeq}] = reserved.Seq;
    JobNumberRow replacement = reserved;
    replacement.OldSeq = op.OldSeq;
    Put(replacement, true);
    // Saved with the replacement in one write: a restart finds either the debt
    // or its settlement, never neither.
    SetOwed(op.Week, op.OldSeq, std::nullopt);
    bool committed = false;
    // A release wins over a commit when both were asked for during the renumbering. With neither,
    // the replacement stays an open reservation.
    if (op.ReleaseRequested) {
        DoRelease(replacement);
    } else if (op.CommitRequested) {
        DoCommit(replacement);
        committed = true;
    }
    const RenumberInfo info{op.Week, op.OldSeq, reserved.Seq, committed, reserved.Temporary};
    DeferAcknowledgement([this, info] {
        if (handlers_.Renumbered) handlers_.Renumbered(info);
    });
}

// A failed renumbering has no caller to tell, so it ends in a warning. Its OwedRenumber mark stays
// on the lost slot, and ResumeRenumbering takes it up again.
void JobNumberNode::Fail(AllocOp& op, const std::string& message) {
    Finish(op);
    if (op.Completion) {
        DeferCompletion([completion = op.Completion, message] {
            completion->set_exception(std::make_exception_ptr(InvalidOperationError(message)));
        });
        return;
    }
    const std::string warning = SlotText(op.Week, op.OldSeq) + " yeniden numaralanamadı: " + message;
    Defer([this, warning] {
        if (handlers_.NetworkWarning) handlers_.NetworkWarning(warning);
    });
}

void JobNumberNode::Cancel(AllocOp& op) {
    if (op.Phase == AllocOp::Phases::Done) return;
    const AllocOp::Phases phase = op.Phase;
    Finish(op);
    // Only this phase can hold a slot. It is given back only if the row is still the one this
    // operation wrote; otherwise it belongs to a later winner.
    if (phase == AllocOp::Phases::Reserving) {
        const JobNumberRow* row = Get(op.Week, op.Seq);
        if (row && row->Owner == options_.PcId && row->State == JobState::Ayrildi && row->StampMs == op.Stamp) {
            DoRelease(*row);
        }
    }
    if (op.Completion) {
        DeferCompletion([completion = op.Completion] {
            completion->set_exception(std::make_exception_ptr(OperationCancelledError()));
        });
    }
}

// Follows chains: with 5 replaced by 8 and 8 by 11, 5 resolves to 11. A number that was never
// replaced resolves to itself.
std::int32_t JobNumberNode::Resolve(const std::string& week, std::int32_t seq) const {
    for (int i = 0; i < kMaxResolveSteps; ++i) {
        const auto next = renumberMap_.find({week, seq});
        if (next == renumberMap_.end()) break;
        seq = next->second;
    }
    return seq;
}

JobNumberNode::AllocOp* JobNumberNode::RenumberingOf(const std::string& week, std::int32_t seq) const {
    const auto op = renumberOps_.find({week, seq});
    return op == renumberOps_.end() ? nullptr : op->second.get();
}

void JobNumberNode::Commit(const std::string& week, std::int32_t seq) {
    Run(
        [&] {
            ThrowIfNotRunning();
            const std::int32_t resolved = Resolve(week, seq);
            // Checked before the row, because a slot being renumbered may already belong to
            // another PC and would fail the owner test. The wish is noted on the operation for
            // Succeed and on the row so that it survives a restart.
            if (AllocOp* op = RenumberingOf(week, resolved)) {
                op->CommitRequested = true;
                SetOwed(week, resolved, JobState::Kaydedildi);
                return;
            }
            const JobNumberRow* row = Get(week, resolved);
            // Committing twice is harmless and sends nothing.
            if (row && row->Owner == options_.PcId && row->State == JobState::Kaydedildi) return;
            if (row && row->Owner == options_.PcId && row->State == JobState::Ayrildi) {
                DoCommit(*row);
                return;
            }
            throw InvalidOperationError(SlotText(week, resolved) + " is not reserved by this PC");
        },
        true);
}

// Unlike a commit, a repeated release throws, and so does releasing a committed number. While a
// renumbering runs, the request is accepted whatever the lost row's state was.
void JobNumberNode::Release(const std::string& week, std::int32_t seq) {
    Run(
        [&] {
            ThrowIfNotRunning();
            const std::int32_t resolved = Resolve(week, seq);
            if (AllocOp* op = RenumberingOf(week, resolved)) {
                op->ReleaseRequested = true;
                SetOwed(week, resolved, JobState::Bosaldi);
                return;
            }
            const JobNumberRow* row = Get(week, resolved);
            if (row && row->Owner == options_.PcId && row->State == JobState::Ayrildi) {
                DoRelease(*row);
                return;
            }
            throw InvalidOperationError(SlotText(week, resolved) + " is not an open reservation of this PC");
        },
        true);
}

void JobNumberNode::DoCommit(const JobNumberRow& row) {
    JobNumberRow committed = row;
    committed.State = JobState::Kaydedildi;
    committed.StampMs = clock_->NowMs();
    committed.LeaseMs = 0;
    Put(committed, true);
    SendEntry(PacketType::Commit, committed);
}

void JobNumberNode::DoRelease(const JobNumberRow& row) {
    JobNumberRow released = row;
    released.State = JobState::Bosaldi;
    // Raising the epoch sets the freed slot apart from the reservation it ends, and Reserve
    // carries the new value on.
    released.Epoch = row.Epoch + 1;
    released.StampMs = clock_->NowMs();
    released.LeaseMs = 0;
    released.Temporary = false;
    released.OldSeq = -1;
    Put(released, true);
    SendEntry(PacketType::Release, released);
}

void JobNumberNode::LostOwnRow(const JobNumberRow& lost) {
    if (renumberOps_.contains({lost.Week, lost.Seq})) return;
    for (const OpPtr& op : open_) {
        // This number was not handed out yet, so nothing needs replacing: Step will see the
        // changed row and back off.
        if (op->Phase == AllocOp::Phases::Reserving && op->Week == lost.Week && op->Seq == lost.Seq) return;
    }
    // The debt is recorded before the work starts, so a restart in between still finds it.
    SetOwed(lost.Week, lost.Seq, lost.State);
    StartRenumbering(lost.Week, lost.Seq, lost.State);
}

void JobNumberNode::StartRenumbering(const std::string& week, std::int32_t lostSeq, JobState replacementState) {
    auto op = std::make_shared<AllocOp>();
    op->Week = week;
    op->OldSeq = lostSeq;
    op->IsRenumber = true;
    // A lost open reservation sets neither flag, so its replacement stays open as well.
    op->CommitRequested = replacementState == JobState::Kaydedildi;
    op->ReleaseRequested = replacementState == JobState::Bosaldi;
    std::weak_ptr<AllocOp> weak = op;
    op->Timer = MakeTimer([this, weak] {
        if (auto target = weak.lock()) Step(*target);
    });
    renumberOps_[{op->Week, op->OldSeq}] = op;
    open_.push_back(op);
    BeginQuery(*op);
}

void JobNumberNode::SetOwed(const std::string& week, std::int32_t lostSeq, std::optional<JobState> replacementState) {
    const JobNumberRow* row = Get(week, lostSeq);
    // An unchanged mark is not written again, which keeps the row from becoming dirty for nothing.
    if (!row || row->OwedRenumber == replacementState) return;
    JobNumberRow marked = *row;
    marked.OwedRenumber = replacementState;
    Put(marked, true);
}

// Relies on weekOrder_ naming only weeks present in table_, since at throws otherwise. An own row
// 8 with OldSeq 5 restores the entry from 5 to 8.
void JobNumberNode::ResumeRenumbering() {
    std::vector<JobNumberRow> owed;
    for (const std::string& week : weekOrder_) {
        for (const auto& [seq, row] : table_.at(week)) {
            if (row.Owner == options_.PcId && row.OldSeq >= 0 && row.State != JobState::Bosaldi) {
                // Unless this PC has taken the old number anew since.
                const JobNumberRow* lost = Get(week, row.OldSeq);
                if (!lost || lost->Owner != options_.PcId) renumberMap_[{week, row.OldSeq}] = seq;
            }
            if (row.OwedRenumber) owed.push_back(row);
        }
    }
    // A debt marked Bosaldi is resumed too: the replacement is reserved and then released at once
    // by Succeed, which clears the mark.
    for (const JobNumberRow& row : owed)
        StartRenumbering(row.Week, row.Seq, *row.OwedRenumber);
}

}  // namespace velmaro::network
