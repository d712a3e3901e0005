// What the node does with received packets, how it keeps its table of other
// PCs, and what it sends on its own: answers, heartbeats and full pushes.

#include <algorithm>

#include "network/AllocOp.h"
#include "network/JobNumberNode.h"

namespace velmaro::network {

namespace {

// The gap is shared by all peers: when several PCs reappear within five seconds, NotePeer sends
// one full push for them, not one each.
constexpr std::int64_t kMinFullPushGapMs = 5000;
constexpr std::int64_t kKeyWarningGapMs = 10 * 60'000;
constexpr std::int64_t kTemporaryPeerWindowMs = 120'000;

void WriteEntries(Wire::Writer& writer, std::span<const JobNumberRow> rows) {
    writer.U16(static_cast<std::uint16_t>(rows.size()));
    for (const JobNumberRow& row : rows)
        writer.Entry(row);
}

// The rows in packets of at most 28 entries; one empty packet for no rows.
template <typename SendChunk>
void InChunks(const std::vector<JobNumberRow>& rows, SendChunk send) {
    std::size_t start = 0;
    // 60 rows go out as 28, 28 and 4, and 56 as 28 and 28. The test comes last so that no rows
    // still give one packet, which a querying PC needs as its answer and a heartbeat as its sign
    // of life.
    do {
        const std::size_t count = std::min(LanCodec::MaxEntries, rows.size() - start);
        send(std::span<const JobNumberRow>(rows).subspan(start, count));
        start += count;
    } while (start < rows.size());
}

}  // namespace

void JobNumberNode::AnnounceJobSaved(const JobSavedAnnouncement& announcement) {
    Run(
        [&] {
            ThrowIfNotRunning();
            Send(PacketType::JobSaved, [&](Wire::Writer& writer) {
                writer.Str(announcement.JobNo);
                writer.Str(announcement.RelativePath);
                writer.Str(announcement.ArchiveId);
                writer.I64(announcement.UpdatedAtMs);
            });
        },
        true);
}

void JobNumberNode::OnPacket(std::vector<std::uint8_t> bytes, const std::string& sender) {
    Run([&] { Handle(bytes, sender); }, false);
}

void JobNumberNode::Handle(const std::vector<std::uint8_t>& bytes, const std::string& sender) {
    if (!started_ || disposed_) return;
    const OpenedPacket opened = codec_.TryOpen(bytes);
    const std::int64_t now = clock_->NowMs();
    // The warning has to come before Admit, which turns such a packet away. It uses the sender's
    // address and not opened.Message, which is filled in for Accepted only.
    if (opened.Result == OpenResult::BadMac) WarnKeyMismatch(sender, now);
    if (!Admit(opened, now)) return;
    NotePeer(opened.Message, sender, now);
    HandleMessage(opened.Message, now);
}

// Each packet raises exactly one counter here. Packets bearing this PC's own id are dropped before
// the replay check, so they take no room in its memory.
bool JobNumberNode::Admit(const OpenedPacket& opened, std::int64_t now) {
    switch (opened.Result) {
        case OpenResult::Malformed: ++stats_.Malformed; return false;
        case OpenResult::ForeignStudio: ++stats_.ForeignStudio; return false;
        case OpenResult::BadMac: ++stats_.BadMac; return false;
        case OpenResult::Accepted: break;
    }
    const LanMessage& message = opened.Message;
    if (message.Sender == options_.PcId) {
        ++stats_.Own;
        return false;
    }
    switch (replay_.Check(message.Sender, message.Counter, message.SentMs, message.Nonce, now)) {
        case ReplayResult::Stale: ++stats_.Stale; return false;
        case ReplayResult::Replayed: ++stats_.Replayed; return false;
        case ReplayResult::Accepted: break;
    }
    ++stats_.Accepted;
    return true;
}

// A packet of this studio that fails the check comes from a PC holding another
// key: the two PCs cannot see each other's numbers and may hand out the same
// ones, so the operator must hear of it (not on every packet, though).
void JobNumberNode::WarnKeyMismatch(const std::string& sender, std::int64_t now) {
    if (now - lastKeyWarningMs_ < kKeyWarningGapMs) return;
    // One time serves all senders, so a warning about one PC also silences those about others for
    // ten minutes.
    lastKeyWarningMs_ = now;
    const std::string warning = "Bu stüdyonun kodunu taşıyan bir iç ağ paketi imza denetiminden geçmedi (" +
                                LogSafe(sender) +
                                "): o bilgisayarın iç ağ anahtarı farklı; iş numaraları çakışabilir. Anahtarı "
                                "Ayarlar'da bütün bilgisayarlarda aynı yapın.";
    Defer([this, warning] {
        if (handlers_.NetworkWarning) handlers_.NetworkWarning(warning);
    });
}

void JobNumberNode::NotePeer(const LanMessage& message, const std::string& sender, std::int64_t now) {
    auto [entry, added] = peers_.try_emplace(message.Sender);
    Peer& peer = entry->second;
    // This must be worked out before LastSeenMs is overwritten below, or a known peer could not
    // count as reappeared after a long silence.
    const bool reappeared = added || peer.LastSeenMs < now - options_.PeerSilenceMs;
    peer.LastSeenMs = now;
    peer.Address = sender;
    if (reappeared && lastFullPushMs_ <= now - kMinFullPushGapMs) SendFull(now);
}

void JobNumberNode::HandleMessage(const LanMessage& message, std::int64_t now) {
    switch (message.Type) {
        case PacketType::Query: {
            std::vector<JobNumberRow> open;
            // Committed rows are left out of the answer; the status carries Highest(week) beside
            // the open rows.
            for (JobNumberRow& row : WeekRows(message.Week)) {
                if (row.State != JobState::Kaydedildi) open.push_back(std::move(row));
            }
            SendDurum(message.Week, false, message.QueryNonce, open);
            return;
        }
        case PacketType::Status: HandleStatus(message, now); return;
        case PacketType::Reserve: {
            const JobNumberRow& entry = message.Entries.front();
            Merge(entry);
            // The row is read after Merge, so the reply reflects the table as it now stands. With
            // both versions reserved in the same epoch, a local stamp of 1000 beats a received
            // 1200 and Winner goes out; an equal version compares as 0 and gets no reply.
            const JobNumberRow* local = Get(entry.Week, entry.Seq);
            if (local && Compare(*local, entry) > 0) SendEntry(PacketType::Winner, *local);
            return;
        }
        case PacketType::Winner:
        case PacketType::Commit:
        case PacketType::Release:
        case PacketType::Heartbeat:
            for (const JobNumberRow& entry : message.Entries)
                Merge(entry);
            return;
        case PacketType::JobSaved:
            // ReadMessage sets Announcement whenever it decodes a JobSaved packet, so the
            // dereference holds. The lambda keeps its own copy and does not depend on the
            // message's lifetime.
            Defer([this, announcement = *message.Announcement] {
                if (handlers_.JobSavedReceived) handlers_.JobSavedReceived(announcement);
            });
            return;
    }
}

void JobNumberNode::HandleStatus(const LanMessage& message, std::int64_t now) {
    for (const JobNumberRow& entry : message.Entries)
        Merge(entry);
    // A highest sequence beyond the last possible one would fill the week for good.
    if (message.HighestSeq > Highest(message.Week) && message.HighestSeq <= JobNumberRow::MaxSeq) {
        // The value is raised here and not lowered, so a status from a PC that knows less changes
        // nothing.
        highest_[message.Week] = message.HighestSeq;
    }
    // SendFull passes nonce 0, so an unasked push is not taken for an answer. Otherwise the
    // operations still querying under this nonce are marked.
    if (message.QueryNonce != 0) {
        for (const OpPtr& op : open_) {
            if (op->Phase == AllocOp::Phases::Querying && op->Nonce == message.QueryNonce) op->Answered = true;
        }
    }
    if (message.Complete) {
        // The time must be set before TryClearTemporary, which compares it with the row stamps.
        // The peer's entry exists already, as NotePeer ran first.
        peers_[message.Sender].LastCompleteMs = now;
        TryClearTemporary(now);
    }
}

void JobNumberNode::SendDurum(const std::string& week, bool complete, std::uint32_t nonce,
                              const std::vector<JobNumberRow>& rows) {
    const std::int32_t highest = Highest(week);
    InChunks(rows, [&](std::span<const JobNumberRow> chunk) {
        Send(PacketType::Status, [&](Wire::Writer& writer) {
            writer.Week(week);
            writer.U8(complete ? 1 : 0);
            writer.U32(nonce);
            writer.I32(highest);
            WriteEntries(writer, chunk);
        });
    });
}

void JobNumberNode::SendNabiz() {
    InChunks(OwnRows(JobState::Ayrildi), [&](std::span<const JobNumberRow> chunk) {
        Send(PacketType::Heartbeat, [&](Wire::Writer& writer) { WriteEntries(writer, chunk); });
    });
}

void JobNumberNode::Heartbeat() {
    const std::int64_t now = clock_->NowMs();
    // Leases are extended before SendNabiz, which reads the own rows again and so sends the new
    // lease times.
    for (JobNumberRow row : OwnRows(JobState::Ayrildi)) {
        row.LeaseMs = now + options_.LeaseMs;
        Put(row, false);
    }
    SendNabiz();
    PruneOldWeeks(now);
    std::erase_if(peers_, [&](const auto& entry) { return entry.second.LastSeenMs < now - options_.PeerMemoryMs; });
}

void JobNumberNode::SendFull(std::int64_t now) {
    lastFullPushMs_ = now;
    for (const std::string& week : weekOrder_) {
        // Weeks whose newest_ time lies before the horizon are skipped. Since at() throws for a
        // missing key, each week in weekOrder_ needs an entry in newest_, and one in table_ for
        // TryClearTemporary.
        if (newest_.at(week) >= now - options_.FullPushHorizonMs) SendDurum(week, true, 0, WeekRows(week));
    }
}

// A number loses its temporary flag once each recent peer has sent a complete status later than
// the number's stamp. With a stamp of 1000 and peers last complete at 1500 and 900 the flag stays;
// when the second peer reaches 1600 it goes. A time equal to the stamp is not enough.
void JobNumberNode::TryClearTemporary(std::int64_t now) {
    std::vector<const Peer*> recent;
    for (const auto& [id, peer] : peers_) {
        if (peer.LastSeenMs >= now - kTemporaryPeerWindowMs) recent.push_back(&peer);
    }
    // all_of is true for an empty list, so without this return having no recent peer would pass as
    // full agreement.
    if (recent.empty()) return;
    for (const std::string& week : weekOrder_) {
        for (auto& [seq, row] : table_.at(week)) {
            if (row.Owner != options_.PcId || !row.Temporary || row.State == JobState::Bosaldi) continue;
            const std::int64_t stamp = row.StampMs;
            if (std::all_of(recent.begin(), recent.end(), [&](const Peer* p) { return p->LastCompleteMs > stamp; })) {
                JobNumberRow cleared = row;
                cleared.Temporary = false;
                Put(cleared, true);
            }
        }
    }
}

}  // namespace velmaro::network
