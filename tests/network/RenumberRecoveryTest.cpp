// A PC that loses a committed number to another PC replaces it; a crash at any
// point of that replacement, followed by a restart from what reached the disk,
// must still end with every job number held by one PC only.

#include <gtest/gtest.h>

#include "network/support/HubCluster.h"

namespace velmaro::network {
namespace {

using test::HubCluster;
using test::PcA;
using test::PcB;

// Keeps the first `budget` saves; the next one is where the process dies, so
// it and everything after it never reach the disk.
struct CrashingStore : InMemoryJobNumberStore {
    explicit CrashingStore(int budget) : budget(budget) {}

    void Save(const std::vector<JobNumberRow>& rows) override {
        if (crashed) return;
        if (budget == 0) {
            crashed = true;
            return;
        }
        --budget;
        InMemoryJobNumberStore::Save(rows);
    }

    int budget;
    bool crashed = false;
};

// A dead process neither sends nor hears anything.
class CrashableTransport : public ILanTransport {
public:
    CrashableTransport(std::shared_ptr<ILanTransport> inner, std::shared_ptr<CrashingStore> store)
        : inner_(std::move(inner)), store_(std::move(store)) {}

    void Start(PacketCallback callback) override {
        inner_->Start([this, callback = std::move(callback)](std::vector<std::uint8_t> bytes, const std::string& from) {
            if (!store_->crashed) callback(std::move(bytes), from);
        });
    }
    void Send(std::span<const std::uint8_t> packet) override {
        if (!store_->crashed) inner_->Send(packet);
    }
    void Dispose() override { inner_->Dispose(); }

private:
    std::shared_ptr<ILanTransport> inner_;
    std::shared_ptr<CrashingStore> store_;
};

struct Pc {
    std::shared_ptr<CrashingStore> Store;
    std::unique_ptr<JobNumberNode> Node;
};

Pc StartPc(HubCluster& cluster, const std::string& address, int budget, const std::vector<JobNumberRow>& durable) {
    Pc pc;
    pc.Store = std::make_shared<CrashingStore>(budget);
    pc.Store->InMemoryJobNumberStore::Save(durable);
    JobNumberNodeOptions options = HubCluster::Options(PcA(), 77);
    options.Time = cluster.clock;
    options.ReportError = [](const std::string& error) { ADD_FAILURE() << error; };
    pc.Node = std::make_unique<JobNumberNode>(
        options, std::make_shared<CrashableTransport>(cluster.hub->Connect(address), pc.Store), pc.Store);
    pc.Node->Start();
    return pc;
}

// The number PC A's committed job ends under, after following its replacements.
std::optional<std::int32_t> FinalOfA(const std::vector<JobNumberRow>& rows, std::int32_t seq) {
    for (int step = 0; step < 8; ++step) {
        const auto replacement = std::find_if(
            rows.begin(), rows.end(), [&](const JobNumberRow& row) { return row.Owner == PcA() && row.OldSeq == seq; });
        if (replacement == rows.end()) break;
        seq = replacement->Seq;
    }
    const auto held = std::find_if(rows.begin(), rows.end(), [&](const JobNumberRow& row) { return row.Seq == seq; });
    if (held == rows.end() || held->Owner != PcA() || held->State != JobState::Kaydedildi) return std::nullopt;
    return seq;
}

TEST(RenumberRecoveryTest, ACrashAtAnySaveOfARenumberingEndsWithUniqueNumbers) {
    bool crashedSomewhere = true;
    for (int budget = 0; crashedSomewhere; ++budget) {
        SCOPED_TRACE("crash at save " + std::to_string(budget + 1) + " after the split healed");
        HubCluster cluster;
        auto& b = cluster.Add(PcB());
        b.Node->Start();
        Pc a = StartPc(cluster, "10.0.0.9:47215", 1000, {});
        cluster.clock->Advance(100);

        // Apart, both commit number 1; B first, so B keeps it and A owes a renumbering.
        cluster.hub->Partition({{"10.0.0.9:47215"}, {b.Address}});
        auto fromB = b.Node->AllocateAsync("2451");
        cluster.clock->Advance(5);
        auto fromA = a.Node->AllocateAsync("2451");
        ASSERT_EQ(cluster.Await(fromB).Seq, 1);
        ASSERT_EQ(cluster.Await(fromA).Seq, 1);
        b.Node->Commit("2451", 1);
        cluster.clock->Advance(5);
        a.Node->Commit("2451", 1);

        a.Store->budget = budget;
        cluster.hub->Heal();
        crashedSomewhere = cluster.clock->AdvanceUntil([&] { return a.Store->crashed; }, 60'000, 1);
        if (crashedSomewhere) {
            const auto durable = a.Store->Load();
            a.Node->Dispose();
            a = StartPc(cluster, "10.0.0.9:47215", 1000, durable);
        }
        cluster.clock->Advance(120'000);

        const auto rowsA = a.Node->Rows();
        const auto rowsB = b.Node->Rows();
        ASSERT_EQ(rowsA.size(), rowsB.size());
        for (std::size_t i = 0; i < rowsA.size(); ++i) {
            EXPECT_TRUE(Compare(rowsA[i], rowsB[i]) == 0 && rowsA[i].Owner == rowsB[i].Owner) << rowsA[i].Seq;
        }
        const auto final = FinalOfA(rowsA, 1);
        ASSERT_TRUE(final) << "A's job holds no committed number of its own";
        EXPECT_NE(*final, 1);
        for (const JobNumberRow& row : rowsA)
            EXPECT_FALSE(row.OwedRenumber) << row.Seq;
        // A commit of the old number still follows the replacement after
        // another restart.
        const auto settled = a.Store->Load();
        a.Node->Dispose();
        a = StartPc(cluster, "10.0.0.9:47215", 1000, settled);
        EXPECT_NO_THROW(a.Node->Commit("2451", 1));
    }
}

}  // namespace
}  // namespace velmaro::network
