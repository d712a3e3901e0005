/*
 * Runs job number nodes on a simulated hub with a clock that the tests move by hand, and checks
 * how they reserve, commit, release and renumber weekly sequences while their tables converge. A
 * test adds PCs to a cluster, starts them, begins allocations as futures and lets Await or Advance
 * carry time forward. Packets and timers take effect as the clock moves, so a test advances it
 * before it asserts on rows, statistics or the warnings, errors and renumberings collected for a
 * PC. Where single packets matter, a fake peer seals its own, injects them into the hub and
 * decodes what the node sent back.
 */
#include <gtest/gtest.h>

#include <set>
#include <stop_token>

#include "network/support/HubCluster.h"

namespace velmaro::network {
namespace {

using test::HubCluster;
using test::kStartMs;
using test::PcA;
using test::PcB;
using test::PcC;
using test::Row;

// Compare returns a positive value when its first argument wins. The cases fix the precedence: a
// higher epoch first, then the state (committed, reserved, released), then the earlier stamp, then
// the smaller owner. Each pair is compared in both directions, because two PCs that merge the same
// rows in opposite order must still keep the same one.
TEST(RowOrderTest, OneVersionWinsEverywhere) {
    struct Case {
        const char* name;
        JobNumberRow winner;
        JobNumberRow loser;
    };
    const std::vector<Case> cases = {
        {"equal epoch and stamp: smaller owner", Row("2451", 1, 0, JobState::Ayrildi, PcA(), 10),
         Row("2451", 1, 0, JobState::Ayrildi, PcB(), 10)},
        {"committed over reserved whatever the stamps", Row("2451", 1, 0, JobState::Kaydedildi, PcB(), 99),
         Row("2451", 1, 0, JobState::Ayrildi, PcA(), 1)},
        {"released with a raised epoch over both", Row("2451", 1, 1, JobState::Bosaldi, PcC(), 500),
         Row("2451", 1, 0, JobState::Kaydedildi, PcA(), 1)},
        {"reserved: the earlier stamp", Row("2451", 1, 0, JobState::Ayrildi, PcC(), 10),
         Row("2451", 1, 0, JobState::Ayrildi, PcA(), 11)},
        {"reserved over released of one epoch", Row("2451", 1, 0, JobState::Ayrildi, PcC(), 50),
         Row("2451", 1, 0, JobState::Bosaldi, PcA(), 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GT(Compare(c.winner, c.loser), 0);
        EXPECT_LT(Compare(c.loser, c.winner), 0);
    }
    // Lease and temporary flag stand outside the order. Two copies that differ only there count as
    // one version, so a merge has to take over these fields separately.
    JobNumberRow a = Row("2451", 1, 0, JobState::Ayrildi, PcA(), 10);
    JobNumberRow b = a;
    b.LeaseMs += 5;
    b.Temporary = true;
    EXPECT_EQ(Compare(a, b), 0);
}

// A PC that speaks through raw packets, to show exactly what a node answers.
struct FakePeer {
    // Keeps a reference to the cluster, which must outlive the peer. The default id is PcB, so a
    // test that also adds a real PcB has two senders under one id.
    explicit FakePeer(HubCluster& cluster, Guid id = PcB()) : cluster(cluster), id(id) {}

    // Every packet gets a fresh counter and nonce; with a repeated one the node would drop it as a
    // replay. The stamp follows the cluster clock, so the packet counts as current unless
    // sentOffset shifts it.
    void Send(PacketType type, const LanCodec::BodyWriter& body, std::int64_t sentOffset = 0) {
        cluster.hub->Inject("10.0.0.99:47215",
                            codec.Seal({type, id, ++counter, cluster.clock->NowMs() + sentOffset, ++nonce}, body));
        // One millisecond lets the hub deliver the packet before the caller looks for an answer.
        // It also adds up: sending 60 rows moves the clock by 60 ms.
        cluster.clock->Advance(1);
    }
    void SendEntry(PacketType type, const JobNumberRow& row) {
        Send(type, [&](Wire::Writer& w) { w.Entry(row); });
    }
    // Packets the node sent since the last call, decoded.
    std::vector<LanMessage> Heard() {
        // Reading empties the hub's record, so a call made before the packet under test throws
        // away earlier traffic. Packets that this codec cannot open are skipped without a sign.
        std::vector<LanMessage> heard;
        for (const auto& [from, bytes] : cluster.hub->Sent()) {
            const auto opened = codec.TryOpen(bytes);
            if (opened.Result == OpenResult::Accepted) heard.push_back(opened.Message);
        }
        cluster.hub->ClearSent();
        return heard;
    }

    HubCluster& cluster;
    Guid id;
    LanCodec codec = test::TestCodec("K7M");
    // Raised before use, so the first packet carries 1. A second peer with the same id on one
    // cluster would start at 1 again and be refused as a replay.
    std::uint64_t counter = 0;
    std::uint64_t nonce = 0;
};

// Keeps the order of sending, on which the test of the split status answer relies.
std::vector<LanMessage> OfType(const std::vector<LanMessage>& messages, PacketType type) {
    std::vector<LanMessage> found;
    for (const auto& m : messages) {
        if (m.Type == type) found.push_back(m);
    }
    return found;
}

TEST(JobNumberNodeTest, TwoPcsHandOutDistinctNumbersAndAgreeOnTheTable) {
    HubCluster cluster;
    auto& a = cluster.Add(PcA());
    auto& b = cluster.Add(PcB());
    cluster.StartAll();
    // Gives the start-up traffic time to arrive, so the PCs know each other before the first
    // allocation. An allocation made while the others cannot be reached ends as temporary, and the
    // checks below expect false.
    cluster.clock->Advance(100);

    const auto first = cluster.Allocate(a);
    EXPECT_EQ(first, (AllocatedNumber{"2451", 1, false}));
    a.Node->Commit("2451", first.Seq);
    a.Node->Commit("2451", first.Seq);  // a repeated commit is harmless
    const auto second = cluster.Allocate(b);
    EXPECT_EQ(second, (AllocatedNumber{"2451", 2, false}));

    // Both at the same moment: the earlier stamp (then the smaller id) keeps the
    // number, the other backs off and takes the next one.
    auto fromA = a.Node->AllocateAsync("2451");
    // The clock does not move between the two calls, so both allocations start from the same table
    // and aim for number 3.
    auto fromB = b.Node->AllocateAsync("2451");
    const auto x = cluster.Await(fromA);
    const auto y = cluster.Await(fromB);
    // Only the pair 3 and 4 is fixed, not which PC gets which.
    EXPECT_NE(x.Seq, y.Seq);
    EXPECT_EQ(std::min(x.Seq, y.Seq), 3);
    EXPECT_EQ(std::max(x.Seq, y.Seq), 4);

    cluster.clock->Advance(1000);
    // Whole rows are compared, so owner, state, epoch and stamp must agree on both PCs as well as
    // the numbers.
    EXPECT_EQ(a.Node->Rows(), b.Node->Rows());
    // Four numbers give four rows: the reservation that lost number 3 leaves no second row for it
    // in the store.
    EXPECT_EQ(a.Store->Load().size(), 4u);
    ASSERT_EQ(a.Node->Peers().size(), 1u);
    EXPECT_EQ(a.Node->Peers()[0].PcId, PcB());
    EXPECT_EQ(a.Node->Peers()[0].Address, b.Address);
    EXPECT_TRUE(a.Errors.empty());
}

// Tells two kinds of unreadable packets apart. A matching studio code with a failing MAC points to
// a wrongly configured PC and is worth a warning; a different studio code is ordinary foreign
// traffic.
TEST(JobNumberNodeTest, APcOfThisStudioWithAnotherKeyIsWarnedAboutNotSilentlyIgnored) {
    HubCluster cluster;
    auto& a = cluster.Add(PcA());
    // Only the key is changed. The studio code stays the same, so packets of b pass the studio
    // test and fail at the MAC.
    auto& b = cluster.Add(PcB(), nullptr, [](JobNumberNodeOptions& o) { o.Key.assign(32, 0x5A); });
    auto& foreign = cluster.Add(PcC(), nullptr, [](JobNumberNodeOptions& o) {
        o.StudioCode = "ZZZ";
        o.Key.assign(32, 0x77);
    });
    cluster.StartAll();
    cluster.clock->Advance(100);
    cluster.Allocate(b);
    cluster.Allocate(foreign);
    ASSERT_EQ(a.Warnings.size(), 1u);  // from b only: another studio's packets are none of a's business
    EXPECT_NE(a.Warnings[0].find(b.Address), std::string::npos) << a.Warnings[0];
    EXPECT_GT(a.Node->Stats().BadMac, 0u);

    // Every packet of b fails, but the operator hears of it again only after a while.
    cluster.Allocate(b);
    // One minute later the count is still 1, so the warning is held back although further packets
    // of b fail.
    cluster.clock->Advance(60'000);
    EXPECT_EQ(a.Warnings.size(), 1u);
    // Eleven minutes in all bring exactly one more warning. No allocation is needed for it, since
    // the running nodes keep sending by themselves.
    cluster.clock->Advance(10 * 60'000);
    EXPECT_EQ(a.Warnings.size(), 2u);
}

TEST(JobNumberNodeTest, ReleasedNumbersAreReusedLowestFirstAndWeeksFillUp) {
    HubCluster cluster;
    auto& a = cluster.Add(PcA());
    cluster.StartAll();
    for (int i = 1; i <= 4; ++i)
        ASSERT_EQ(cluster.Allocate(a).Seq, i);
    // Released as 3 and then 2, so that reuse by lowest number can be told from reuse by order of
    // release.
    a.Node->Release("2451", 3);
    a.Node->Release("2451", 2);
    // The row is already released, and a second release is an error rather than a silent no-op.
    // The same error meets the release of a committed number and the commit of a number without a
    // row.
    EXPECT_THROW(a.Node->Release("2451", 2), InvalidOperationError);
    a.Node->Commit("2451", 4);
    EXPECT_THROW(a.Node->Release("2451", 4), InvalidOperationError);
    EXPECT_THROW(a.Node->Commit("2451", 99), InvalidOperationError);
    EXPECT_EQ(cluster.Allocate(a).Seq, 2);
    EXPECT_EQ(cluster.Allocate(a).Seq, 3);
    // 2 and 3 are taken again and 4 is committed, so no gap is left and the next number is one
    // above the highest.
    EXPECT_EQ(cluster.Allocate(a).Seq, 5);

    // A status packet's highest sequence raises the next number, but one past
    // the last possible sequence is ignored rather than filling the week.
    FakePeer peer(cluster);
    // 46655 is the last sequence a week can hold. 7 is taken over and leads to 8; 46656 and 70000
    // are dropped, for otherwise the week would look full and the allocation below would fail.
    for (std::int32_t highest : {7, 46656, 70000}) {
        peer.Send(PacketType::Status, [&](Wire::Writer& w) {
            w.Week("2452");
            w.U8(0);
            w.U32(0);
            w.I32(highest);
            w.U16(0);
        });
    }
    EXPECT_EQ(cluster.Allocate(a, "2452").Seq, 8);

    // A single commit at the last sequence is enough to fill the week, although every lower number
    // is free: only released rows are reused, and gaps that never had a row are not.
    peer.SendEntry(PacketType::Commit, Row("2453", 46655, 0, JobState::Kaydedildi, PcB(), kStartMs));
    auto full = a.Node->AllocateAsync("2453");
    EXPECT_THROW(cluster.Await(full), InvalidOperationError);
    // A malformed week throws from the call itself, whereas a full week is reported through the
    // future.
    EXPECT_THROW(a.Node->AllocateAsync("24x3"), ArgumentError);

    // First sequences at the ends of the integer range neither wrap around nor overflow.
    auto& b = cluster.Add(PcB(), nullptr, [](JobNumberNodeOptions& o) { o.FirstSeq = INT32_MAX; });
    auto& c = cluster.Add(PcC(), nullptr, [](JobNumberNodeOptions& o) { o.FirstSeq = INT32_MIN; });
    // Started one by one, because StartAll would reach a again and a second Start throws.
    b.Node->Start();
    c.Node->Start();
    auto wrapped = b.Node->AllocateAsync("2460");
    // A first sequence beyond the last possible one leaves nothing to hand out. The allocation
    // must fail and not wrap to a negative number.
    EXPECT_THROW(cluster.Await(wrapped), InvalidOperationError);
    // A negative first sequence is raised to 0, the lowest number.
    EXPECT_EQ(cluster.Allocate(c, "2461").Seq, 0);
}

TEST(JobNumberNodeTest, AnswersQueriesReservationsAndHeartbeatsAsTheProtocolNeeds) {
    HubCluster cluster;
    auto& a = cluster.Add(PcA());
    cluster.StartAll();
    FakePeer peer(cluster);
    peer.Send(PacketType::Heartbeat, [](Wire::Writer& w) { w.U16(0); });
    // Drops the start-up traffic, so the counts below cover only what the queries bring about.
    peer.Heard();

    // A week never seen: one empty status with highest -1 and the query's nonce.
    peer.Send(PacketType::Query, [](Wire::Writer& w) {
        w.Week("2401");
        w.U32(77);
    });
    auto answers = OfType(peer.Heard(), PacketType::Status);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].QueryNonce, 77u);
    EXPECT_EQ(answers[0].HighestSeq, -1);
    EXPECT_FALSE(answers[0].Complete);
    EXPECT_TRUE(answers[0].Entries.empty());

    // 60 open rows and one committed: three packets of 28, 28 and 4 entries.
    for (int seq = 0; seq < 60; ++seq) {
        peer.SendEntry(PacketType::Reserve, Row("2402", seq, 0, JobState::Ayrildi, PcB(), kStartMs));
    }
    // The committed row is not listed among the open entries and shows only as the highest
    // sequence. That is why the answers carry 60 entries but report 60 as highest, while the last
    // open row is 59.
    peer.SendEntry(PacketType::Commit, Row("2402", 60, 0, JobState::Kaydedildi, PcB(), kStartMs));
    peer.Heard();
    peer.Send(PacketType::Query, [](Wire::Writer& w) {
        w.Week("2402");
        w.U32(78);
    });
    answers = OfType(peer.Heard(), PacketType::Status);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].Entries.size(), 28u);
    EXPECT_EQ(answers[1].Entries.size(), 28u);
    EXPECT_EQ(answers[2].Entries.size(), 4u);
    // Each part repeats the nonce and the highest sequence, so a receiver can match any single
    // part to its query even when the others are lost.
    for (const auto& answer : answers) {
        EXPECT_EQ(answer.QueryNonce, 78u);
        EXPECT_EQ(answer.HighestSeq, 60);
    }

    // A reservation that loses against a local commit is answered with the winner.
    const auto mine = cluster.Allocate(a, "2403");
    a.Node->Commit("2403", mine.Seq);
    peer.Heard();
    // The stamp is 10 ms before the start time, so by stamp alone this reservation would win. It
    // loses because a commit outranks a reservation of the same epoch.
    peer.SendEntry(PacketType::Reserve, Row("2403", mine.Seq, 0, JobState::Ayrildi, PcB(), kStartMs - 10));
    auto winners = OfType(peer.Heard(), PacketType::Winner);
    ASSERT_EQ(winners.size(), 1u);
    EXPECT_EQ(winners[0].Entries.at(0).Owner, PcA());
    EXPECT_EQ(winners[0].Entries.at(0).State, JobState::Kaydedildi);
    // One that wins is merged and not answered.
    peer.SendEntry(PacketType::Reserve, Row("2403", 40, 0, JobState::Ayrildi, PcB(), kStartMs));
    EXPECT_TRUE(OfType(peer.Heard(), PacketType::Winner).empty());

    // A heartbeat with no reserved rows still goes out.
    cluster.clock->Advance(10'000);
    // The table does hold reserved rows at this point, those of the peer. The heartbeat is empty
    // all the same, since it carries only the sender's own reservations and a has just a committed
    // row.
    const auto beats = OfType(peer.Heard(), PacketType::Heartbeat);
    ASSERT_FALSE(beats.empty());
    EXPECT_TRUE(beats[0].Entries.empty());
}

// Each packet is built to fail at one particular check. Comparing the whole statistics shows that
// it raises one counter and no other.
TEST(JobNumberNodeTest, RefusedPacketsOnlyRaiseTheirCounters) {
    HubCluster cluster;
    auto& a = cluster.Add(PcA());
    cluster.StartAll();
    FakePeer peer(cluster);
    cluster.clock->Advance(1);
    const auto rowsBefore = a.Node->Rows();
    const LanStats before = a.Node->Stats();
    const JobNumberRow entry = Row("2451", 5, 0, JobState::Ayrildi, PcB(), kStartMs);
    // The unaltered packet is kept back and injected last; the forged and the foreign copy share
    // its counter and nonce.
    const auto bytes =
        peer.codec.Seal({PacketType::Reserve, PcB(), 1, kStartMs, 1}, [&](Wire::Writer& w) { w.Entry(entry); });
    auto forged = bytes;
    // Byte 60 lies in the body, which starts at byte 49, so the header stays readable and only the
    // MAC can reveal the change.
    forged[60] ^= 1;
    auto foreign = bytes;
    // Byte 6 is the first letter of the studio code. The MAC no longer fits either, but the studio
    // is tested first and decides which counter rises.
    foreign[6] = 'X';
    // The MAC of this packet is valid; it is refused only for being 400 seconds old.
    const auto stale = peer.codec.Seal({PacketType::Reserve, PcB(), 2, kStartMs - 400'000, 2},
                                       [&](Wire::Writer& w) { w.Entry(entry); });
    // Sealed under the id of a itself, like a broadcast that comes back to its sender.
    const auto own =
        peer.codec.Seal({PacketType::Reserve, PcA(), 3, kStartMs, 3}, [&](Wire::Writer& w) { w.Entry(entry); });
    for (const auto& packet : {forged, foreign, stale, own, std::vector<std::uint8_t>{}}) {
        cluster.hub->Inject("10.0.0.99:47215", packet);
    }
    cluster.clock->Advance(1);
    LanStats expected = before;
    ++expected.BadMac;
    ++expected.ForeignStudio;
    ++expected.Stale;
    ++expected.Own;
    ++expected.Malformed;
    EXPECT_EQ(a.Node->Stats(), expected);
    // Sender and address of a refused packet must not reach the peer list.
    EXPECT_TRUE(a.Node->Peers().empty());

    // The first copy is accepted although the forged packet carried the same counter and nonce: a
    // packet that fails the MAC leaves no trace in the replay memory. The second copy is then a
    // true replay.
    cluster.hub->Inject("10.0.0.99:47215", bytes);
    cluster.hub->Inject("10.0.0.99:47215", bytes);
    cluster.clock->Advance(1);
    EXPECT_EQ(a.Node->Stats().Accepted, before.Accepted + 1);
    EXPECT_EQ(a.Node->Stats().Replayed, before.Replayed + 1);
    EXPECT_NE(a.Node->Rows(), rowsBefore);
}

TEST(JobNumberNodeTest, MergesVersionsAndKeepsLeaseOnlyChangesInMemory) {
    // Counts writes to the store, which tells a change kept in memory from one that was saved.
    struct CountingStore : InMemoryJobNumberStore {
        void Save(const std::vector<JobNumberRow>& rows) override {
            ++saves;
            InMemoryJobNumberStore::Save(rows);
        }
        int saves = 0;
    };
    auto store = std::make_shared<CountingStore>();
    HubCluster cluster;
    auto& a = cluster.Add(PcA(), store);
    cluster.StartAll();
    FakePeer peer(cluster);
    JobNumberRow row = Row("2451", 9, 0, JobState::Ayrildi, PcB(), kStartMs, true);
    // Reads row by reference, so each call sends the row as it stands at that moment.
    auto heartbeat = [&] {
        peer.Send(PacketType::Heartbeat, [&](Wire::Writer& w) {
            w.U16(1);
            w.Entry(row);
        });
    };
    heartbeat();
    const int savesAfterFirst = store->saves;
    // The exact count is left open; later checks are relative to it.
    EXPECT_GT(savesAfterFirst, 0);
    row.LeaseMs += 60'000;
    heartbeat();
    // The longer lease is the same version under Compare and heartbeats renew it again and again,
    // so it changes the table in memory without costing a write.
    EXPECT_EQ(store->saves, savesAfterFirst);
    EXPECT_EQ(a.Node->Rows().back().LeaseMs, row.LeaseMs);
    row.Temporary = false;
    heartbeat();
    // Clearing the temporary flag is no new version either, but it has to survive a restart and is
    // therefore saved, once.
    EXPECT_EQ(store->saves, savesAfterFirst + 1);
    EXPECT_FALSE(store->Load().back().Temporary);

    // Sequences that no job number can hold change nothing.
    const auto before = a.Node->Rows();
    // 46656 is the first sequence past the limit and 65535 the largest that the 16-bit field can
    // carry.
    peer.SendEntry(PacketType::Commit, Row("2451", 46656, 0, JobState::Kaydedildi, PcB(), kStartMs));
    peer.SendEntry(PacketType::Commit, Row("2451", 65535, 0, JobState::Kaydedildi, PcB(), kStartMs));
    EXPECT_EQ(a.Node->Rows(), before);
}

TEST(JobNumberNodeTest, ALostNumberIsRenumberedAndItsCommitFollows) {
    HubCluster cluster;
    auto& a = cluster.Add(PcA());
    auto& b = cluster.Add(PcB());
    cluster.StartAll();
    cluster.clock->Advance(100);
    cluster.hub->Partition({{a.Address}, {b.Address}});

    // Apart, both take number 1; B's stamp is earlier, so B keeps it.
    auto fromB = b.Node->AllocateAsync("2451");
    // Makes the stamp of A 5 ms later, which settles who loses once the rows meet.
    cluster.clock->Advance(5);
    auto fromA = a.Node->AllocateAsync("2451");
    const auto numberB = cluster.Await(fromB);
    const auto numberA = cluster.Await(fromA);
    ASSERT_EQ(numberA.Seq, 1);
    ASSERT_EQ(numberB.Seq, 1);
    EXPECT_TRUE(numberA.Temporary);
    ASSERT_FALSE(a.Warnings.empty());
    EXPECT_EQ(a.Warnings[0], "Ağ yok — diğer bilgisayarlar görünmüyor; iş numarası geçici.");
    // From here B also wins by state, since its committed row meets a mere reservation of A.
    b.Node->Commit("2451", 1);

    cluster.hub->Heal();
    // The conflict comes to light only when rows travel again after the split. The limit is in
    // simulated milliseconds.
    ASSERT_TRUE(cluster.clock->AdvanceUntil([&] { return !a.Renumbered.empty(); }, 120'000));
    // The commit of the old number, arriving while the replacement is found,
    // is applied to the replacement.
    a.Node->Commit("2451", 1);
    cluster.clock->Advance(5'000);
    ASSERT_EQ(a.Renumbered.size(), 1u);
    EXPECT_EQ(a.Renumbered[0].OldSeq, 1);
    EXPECT_EQ(a.Renumbered[0].NewSeq, 2);
    a.Node->Commit("2451", 1);  // resolves to 2: harmless
    const auto rows = b.Node->Rows();
    // Number 1 belongs to B and number 2 to A; the losing row of A for number 1 has disappeared
    // from the table of B.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Owner, PcB());
    EXPECT_EQ(rows[1].Owner, PcA());
    EXPECT_EQ(rows[1].State, JobState::Kaydedildi);
    // Checked on A, because the old sequence is not part of an entry on the wire and no other PC
    // learns it.
    EXPECT_EQ(a.Node->Rows()[1].OldSeq, 1);
    // Every PC has heard a complete status since: the temporary flag is gone.
    EXPECT_FALSE(a.Node->Rows()[1].Temporary);
}

// The waits of the protocol are fixed: when answers come later than them (a
// busy PC), both PCs can confirm one number. That is no lasting duplicate: the
// later version loses as soon as the packets arrive, and its PC moves to a new
// number.
TEST(JobNumberNodeTest, AnswersLaterThanTheWaitsConfirmOneNumberTwiceOnlyUntilTheTableSettles) {
    HubCluster cluster;
    auto& a = cluster.Add(PcA());
    auto& b = cluster.Add(PcB());
    cluster.StartAll();
    cluster.clock->Advance(100);
    // A fixed delay of 700 ms without loss outlasts the waits, so neither PC hears of the other's
    // reservation before it confirms.
    cluster.hub->SetFaults({.Loss = 0, .Duplicate = 0, .MinDelayMs = 700, .MaxDelayMs = 700});
    auto fromA = a.Node->AllocateAsync("2451");
    cluster.clock->Advance(5);
    auto fromB = b.Node->AllocateAsync("2451");
    const auto numberA = cluster.Await(fromA);
    const auto numberB = cluster.Await(fromB);
    EXPECT_EQ(numberA.Seq, numberB.Seq) << "both confirmed before any answer came";
    a.Node->Commit("2451", numberA.Seq);
    b.Node->Commit("2451", numberB.Seq);

    cluster.clock->Advance(10'000);
    ASSERT_EQ(b.Renumbered.size(), 1u);
    EXPECT_TRUE(a.Renumbered.empty());
    EXPECT_EQ(b.Renumbered[0].OldSeq, numberB.Seq);
    // Tells the handler that the number had already been committed, so work filed under it has to
    // move too.
    EXPECT_TRUE(b.Renumbered[0].Committed);
    std::set<std::int32_t> committed;
    for (const auto* member : {&a, &b}) {
        for (const JobNumberRow& row : member->Node->Rows()) {
            // Each table also holds the rows of the other PC. Counting only a member's own rows
            // keeps a number from being entered twice, so a failed insert means that two PCs claim
            // it.
            if (row.Owner == member->Node->PcId() && row.State == JobState::Kaydedildi) {
                EXPECT_TRUE(committed.insert(row.Seq).second) << row.Seq;
            }
        }
    }
    EXPECT_EQ(committed.size(), 2u);
}

TEST(JobNumberNodeTest, CancellingAReservationReleasesIt) {
    HubCluster cluster;
    auto& a = cluster.Add(PcA());
    cluster.StartAll();
    std::stop_source cancel;
    auto task = a.Node->AllocateAsync("2451", cancel.get_token());
    cluster.clock->Advance(160);  // past the query, into the reservation
    ASSERT_EQ(a.Node->Rows().size(), 1u);
    // The clock stands still from here, so the stop request itself has to end the future;
    // otherwise get would wait forever.
    cancel.request_stop();
    EXPECT_THROW(task.get(), OperationCancelledError);
    const auto row = a.Node->Rows().at(0);
    EXPECT_EQ(row.State, JobState::Bosaldi);
    // The release raises the epoch from 0 to 1. Without that, copies of the reservation on other
    // PCs would outrank the released row, as reserved wins within one epoch.
    EXPECT_EQ(row.Epoch, 1);

    // Cancelling after the end changes nothing.
    std::stop_source late;
    auto done = a.Node->AllocateAsync("2451", late.get_token());
    // The released number 1 is handed out again.
    EXPECT_EQ(cluster.Await(done).Seq, 1);
    late.request_stop();
    EXPECT_EQ(a.Node->Rows().at(0).State, JobState::Ayrildi);
}

TEST(JobNumberNodeTest, LifecycleErrorsAndDisposal) {
    HubCluster cluster;
    auto& a = cluster.Add(PcA());
    EXPECT_THROW(a.Node->Commit("2451", 1), InvalidOperationError);
    EXPECT_THROW(a.Node->AllocateAsync("2451"), InvalidOperationError);
    a.Node->Start();
    EXPECT_THROW(a.Node->Start(), InvalidOperationError);
    // Left unfinished on purpose: Dispose must end it with an error instead of leaving its caller
    // waiting.
    auto pending = a.Node->AllocateAsync("2451");
    a.Node->Dispose();
    // A second Dispose is allowed and does nothing, unlike a second Start.
    a.Node->Dispose();
    EXPECT_THROW(pending.get(), ObjectDisposedError);
    EXPECT_THROW(a.Node->Commit("2451", 1), ObjectDisposedError);
    cluster.clock->Advance(60'000);  // timers after disposal do nothing
    EXPECT_TRUE(a.Errors.empty());

    auto badKey = HubCluster::Options(PcB(), 1);
    // One byte below the shortest key that is accepted. Both bad options are refused by the
    // constructor, before a node could start.
    badKey.Key.resize(15);
    EXPECT_THROW(JobNumberNode(badKey, cluster.hub->Connect("x"), std::make_shared<InMemoryJobNumberStore>()),
                 ArgumentError);
    auto badStudio = HubCluster::Options(PcB(), 1);
    badStudio.StudioCode = "K7";
    EXPECT_THROW(JobNumberNode(badStudio, cluster.hub->Connect("y"), std::make_shared<InMemoryJobNumberStore>()),
                 ArgumentError);
}

TEST(JobNumberNodeTest, FailingHandlersAndSavesAreReportedAndNothingStalls) {
    struct FlakyStore : InMemoryJobNumberStore {
        void Save(const std::vector<JobNumberRow>& rows) override {
            InMemoryJobNumberStore::Save(rows);  // the map holds them either way
            // The flag clears itself, so exactly one save fails and the following one goes
            // through.
            if (failNext) {
                failNext = false;
                throw IoError("disk full");
            }
            ++saved;
        }
        bool failNext = false;
        int saved = 0;
    };
    auto store = std::make_shared<FlakyStore>();
    HubCluster cluster;
    auto& a = cluster.Add(PcA(), store);
    auto& b = cluster.Add(PcB());
    cluster.StartAll();
    int announcementsSeen = 0;
    // Throws on every announcement. Both must still arrive, each with its own reported error, so
    // one failing handler cannot stop the receiving of packets.
    b.Node->SetHandlers({[&](const JobSavedAnnouncement&) {
                             ++announcementsSeen;
                             throw std::runtime_error("handler broke");
                         },
                         {},
                         {}});
    a.Node->AnnounceJobSaved({"K7M-2451-01", "2024/W51/K7M-2451-01", "arsiv-1", kStartMs, {}});
    a.Node->AnnounceJobSaved({"K7M-2451-02", "2024/W51/K7M-2451-02", "arsiv-1", kStartMs, {}});
    cluster.clock->Advance(10);
    EXPECT_EQ(announcementsSeen, 2);
    ASSERT_EQ(b.Errors.size(), 2u);
    EXPECT_NE(b.Errors[0].find("handler broke"), std::string::npos);
    // One character over the limit of 400. This error goes to the caller, not to the error
    // handler, since nothing has been sent yet.
    EXPECT_THROW(a.Node->AnnounceJobSaved({std::string(401, 'x'), "", "", 0, {}}), ArgumentError);

    // The reservation's save fails on the timer thread: reported, and the
    // allocation still ends; the next save writes the whole table.
    store->failNext = true;
    const auto number = cluster.Allocate(a);
    EXPECT_EQ(number.Seq, 1);
    ASSERT_FALSE(a.Errors.empty());
    EXPECT_NE(a.Errors.back().find("disk full"), std::string::npos);
    // Succeeds because the reservation stayed in memory when its save failed; the store then holds
    // the row as committed.
    a.Node->Commit("2451", 1);
    EXPECT_EQ(store->Load().at(0).State, JobState::Kaydedildi);
}

}  // namespace
}  // namespace velmaro::network
