// LAN packets from other PCs. Opening never throws. The input is tried twice: as
// a whole packet, and as the body of a packet of the type its first byte names,
// sealed with the right key so that the body reader is reached. A body that
// opens seals again to the very same bytes.

#include <array>
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "network/LanCodec.h"
#include "network/ReplayGuard.h"

namespace velmaro::fuzz {
namespace {

using namespace network;

// Built on the first call and kept for the whole run, so key derivation is not repeated for each
// input. Sealing and opening both go through this one codec; that shared key is what lets a packet
// sealed here open again.
const LanCodec& Codec() {
    static const LanCodec codec = [] {
        std::vector<std::uint8_t> key(32);
        for (std::size_t i = 0; i < key.size(); ++i)
            key[i] = static_cast<std::uint8_t>(i);
        return LanCodec(Wire::DeriveKey(key, "K7M"), "K7M");
    }();
    return codec;
}

// The row count goes first as 16 bits, then the rows. A larger count would be cut by the cast, so
// CheckOpened tests the number of rows before it gets here.
void WriteEntries(Wire::Writer& w, const std::vector<JobNumberRow>& rows) {
    w.U16(static_cast<std::uint16_t>(rows.size()));
    for (const auto& row : rows)
        w.Entry(row);
}

// Fields must go out in the order the body reader takes them, or the resealed packet would not
// reopen as the same message. JobSaved relies on Announcement being set.
void WriteBody(Wire::Writer& w, const LanMessage& m) {
    switch (m.Type) {
        case PacketType::Query:
            w.Week(m.Week);
            w.U32(m.QueryNonce);
            return;
        case PacketType::Status:
            w.Week(m.Week);
            w.U8(m.Complete ? 1 : 0);
            w.U32(m.QueryNonce);
            w.I32(m.HighestSeq);
            WriteEntries(w, m.Entries);
            return;
        case PacketType::Heartbeat: WriteEntries(w, m.Entries); return;
        case PacketType::JobSaved:
            w.Str(m.Announcement->JobNo);
            w.Str(m.Announcement->RelativePath);
            w.Str(m.Announcement->ArchiveId);
            w.I64(m.Announcement->UpdatedAtMs);
            return;
        // Every remaining type is written as a single row; at() throws if the message has none,
        // which the NoThrow around the caller catches.
        default: w.Entry(m.Entries.at(0)); return;
    }
}

// Counter, time and nonce are carried over unchanged, because a fresh value in any of them would
// make the two sealings in CheckOpened differ.
PacketHeader HeaderOf(const LanMessage& m) {
    return {m.Type, m.Sender, m.Counter, m.SentMs, m.Nonce};
}

void CheckOpened(const OpenedPacket& opened) {
    // A refused packet is a normal outcome; only accepted ones have rules to meet.
    if (opened.Result != OpenResult::Accepted) return;
    const LanMessage& m = opened.Message;
    for (const auto& row : m.Entries) {
        FUZZ_CHECK(Wire::IsWeek(row.Week));
        FUZZ_CHECK(row.State == JobState::Ayrildi || row.State == JobState::Kaydedildi ||
                   row.State == JobState::Bosaldi);
    }
    FUZZ_CHECK(m.Entries.size() <= LanCodec::MaxEntries);
    // Sealing a re-encoded body cannot fail for anything that opened, except a
    // string longer than the writer allows (a reader takes any length).
    bool longString = m.Announcement && (m.Announcement->JobNo.size() > Wire::MaxString ||
                                         m.Announcement->RelativePath.size() > Wire::MaxString ||
                                         m.Announcement->ArchiveId.size() > Wire::MaxString);
    if (longString) return;
    const auto again = Codec().Seal(HeaderOf(m), [&](Wire::Writer& w) { WriteBody(w, m); });
    const auto reopened = Codec().TryOpen(again);
    FUZZ_CHECK(reopened.Result == OpenResult::Accepted);
    // Equal bytes here mean that header and body both survived the trip through TryOpen.
    FUZZ_CHECK(Codec().Seal(HeaderOf(reopened.Message), [&](Wire::Writer& w) { WriteBody(w, reopened.Message); }) ==
               again);
}

}  // namespace

std::vector<Seed> Seeds() {
    // Type 2, week "2451", complete 1, nonce 5, highest sequence 3, then a count of 1 for the row
    // appended below; numbers are low byte first.
    std::vector<std::uint8_t> status = {2, '2', '4', '5', '1', 1, 5, 0, 0, 0, 3, 0, 0, 0, 1, 0};
    JobNumberRow row;
    row.Week = "2451";
    row.Seq = 3;
    std::array<std::uint8_t, Wire::EntrySize> entry{};
    Wire::Writer writer(entry);
    writer.Entry(row);
    status.insert(status.end(), entry.begin(), entry.end());
    std::vector<std::uint8_t> commit = {5};
    commit.insert(commit.end(), entry.begin(), entry.end());
    return {{"query", {1, '2', '4', '5', '1', 7, 0, 0, 0}},
            {"status", status},
            {"commit", commit},
            {"saved", {8, 2, 0, 'K', '7', 0, 0, 1, 0, 'x', 0, 0, 0, 0, 0, 0, 0, 0}}};
}

void TestOne(Input input) {
    NoThrow([&] {
        CheckOpened(Codec().TryOpen(input));
        if (input.empty()) return;
        const auto type = static_cast<PacketType>(input[0]);
        const auto body = input.subspan(1);
        // Leaves room for header and MAC, so the sealed packet stays within MaxPacket.
        if (body.size() > Wire::MaxPacket - LanCodec::HeaderSize - LanCodec::MacSize) return;
        const auto packet = Codec().Seal({type, {}, 1, 0, 1}, [&](Wire::Writer& w) { w.Bytes(body); });
        CheckOpened(Codec().TryOpen(packet));

        // A new guard for each input keeps runs repeatable. The input is read as 24-byte records
        // of counter, time and nonce: 50 bytes give two records and the last 2 are ignored. The
        // verdicts are not checked, only that nothing throws.
        ReplayGuard guard(300'000, 4);
        for (std::size_t i = 0; i + 24 <= input.size(); i += 24) {
            std::uint64_t counter = 0;
            std::int64_t sent = 0;
            std::uint64_t nonce = 0;
            std::memcpy(&counter, input.data() + i, 8);
            std::memcpy(&sent, input.data() + i + 8, 8);
            std::memcpy(&nonce, input.data() + i + 16, 8);
            guard.Check({}, counter, sent, nonce, 0);
        }
    });
}

}  // namespace velmaro::fuzz
