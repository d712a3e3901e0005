// Five PCs hand out, commit and release numbers while the hub loses, delays and
// duplicates packets and splits the studio in parts. Afterwards no two PCs may
// hold one committed number, every committed job must be found under its final
// number, and every change of number must have been reported.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>

#include "network/support/HubCluster.h"

namespace velmaro::network {
namespace {

using test::HubCluster;
using test::HubFaults;

// A number that was asked for but not yet settled. Member is the index of the asking PC in
// cluster.members.
struct Pending {
    std::size_t Member;
    std::future<AllocatedNumber> Task;
};

struct History {
    // (member, week, seq) of every number whose commit the PC accepted.
    std::vector<std::tuple<std::size_t, std::string, std::int32_t>> Committed;
    int Failed = 0;
};

std::vector<Guid> FiveIds() {
    std::vector<Guid> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(*Guid::Parse("a0000000-0000-4000-8000-00000000000" + std::to_string(i)));
    return ids;
}

// Produces the load: it asks for numbers, then commits or releases them once they arrive. Requests
// are polled and never waited for, because the same thread also advances the clock that lets them
// finish. The choices come from one seeded generator, so the order of the draws is part of what a
// seed stands for.
class Workload {
public:
    Workload(HubCluster& cluster, std::uint64_t seed) : cluster_(cluster), random_(seed) {}

    void Tick() {
        Collect();
        // The phases below make 56,000 / 20 = 2,800 ticks, so about 980 requests are made, of
        // which roughly four in five are meant to be committed.
        if (Draw() < 0.35) {
            const std::size_t member = random_() % cluster_.members.size();
            // Most requests go to one week, so that PCs compete for the same numbers; the second
            // week checks that sequences are kept apart.
            const std::string week = Draw() < 0.7 ? "2451" : "2452";
            pending_.push_back({member, cluster_.members[member]->Node->AllocateAsync(week)});
        }
    }

    void Drain() {
        // Advances the simulated time until nothing is pending, for at most 120 seconds of it.
        cluster_.clock->AdvanceUntil(
            [&] {
                Collect();
                return pending_.empty();
            },
            120'000);
    }

    History history;

private:
    double Draw() { return std::uniform_real_distribution<double>(0, 1)(random_); }

    void Collect() {
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->Task.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                ++it;
                continue;
            }
            Finish(it->Member, it->Task);
            // Erasing yields the next element, so the iterator is advanced either here or in the
            // branch above, not in both.
            it = pending_.erase(it);
        }
    }

    void Finish(std::size_t member, std::future<AllocatedNumber>& task) {
        JobNumberNode& node = *cluster_.members[member]->Node;
        try {
            // An allocation that failed throws here, inside the try, and is counted instead of
            // ending the test.
            const AllocatedNumber number = task.get();
            if (Draw() < 0.8) {
                node.Commit(number.Week, number.Seq);
                // Recorded after Commit has returned, so a commit that throws leaves no entry that
                // CheckHistory would look for.
                history.Committed.emplace_back(member, number.Week, number.Seq);
            } else {
                node.Release(number.Week, number.Seq);
            }
        } catch (const InvalidOperationError&) {
            ++history.Failed;  // lost 60 times, or a number lost and not replaced: reported as a warning
        }
    }

    HubCluster& cluster_;
    std::mt19937_64 random_;
    std::vector<Pending> pending_;
};

// The number a committed job ends under, following the PC's reported renumberings.
std::int32_t FinalNumber(const HubCluster::Member& member, const std::string& week, std::int32_t seq) {
    // A number may be replaced more than once: with reports 5 to 9 and 9 to 12, a job committed as
    // 5 ends as 12. The bound of 64 steps ends the search if reports lead back to an earlier
    // number.
    for (int step = 0; step < 64; ++step) {
        std::optional<std::int32_t> next;
        for (const RenumberInfo& info : member.Renumbered) {
            // The scan goes on after a match, so the latest report for a number wins.
            if (info.Week == week && info.OldSeq == seq) next = info.NewSeq;
        }
        if (!next) break;
        seq = *next;
    }
    return seq;
}

void CheckHistory(const HubCluster& cluster, const History& history) {
    // Maps a week and number to the index of the PC that holds it as committed. The first loop
    // fills it and finds double holders; the second looks up the recorded commits in it.
    std::map<std::pair<std::string, std::int32_t>, std::size_t> holders;
    for (std::size_t m = 0; m < cluster.members.size(); ++m) {
        const auto& member = *cluster.members[m];
        for (const JobNumberRow& row : member.Node->Rows()) {
            // The tables are replicated, so a PC also lists rows of others. Only its own committed
            // rows count, or each copy would look like a second holder.
            if (row.Owner != member.Node->PcId() || row.State != JobState::Kaydedildi) continue;
            const auto [it, added] = holders.try_emplace({row.Week, row.Seq}, m);
            EXPECT_TRUE(added) << row.Week << "/" << row.Seq << " is committed by PCs " << it->second << " and " << m;
            // A negative OldSeq marks a row that replaced no other number, so there is nothing to
            // report.
            if (row.OldSeq >= 0) {
                const bool reported = std::any_of(member.Renumbered.begin(), member.Renumbered.end(), [&](auto& info) {
                    return info.Week == row.Week && info.NewSeq == row.Seq && info.OldSeq == row.OldSeq;
                });
                EXPECT_TRUE(reported) << row.Week << "/" << row.Seq << " replaced " << row.OldSeq << " unreported";
            }
        }
    }
    for (const auto& [m, week, seq] : history.Committed) {
        // The job may have been renumbered since its commit, so the search uses the number at the
        // end of the chain, and the same PC must hold it.
        const std::int32_t final = FinalNumber(*cluster.members[m], week, seq);
        const auto holder = holders.find({week, final});
        const bool held = holder != holders.end() && holder->second == m;
        const bool warned = !cluster.members[m]->Warnings.empty();
        EXPECT_TRUE(held || warned) << "PC " << m << " committed " << week << "/" << seq << " (now " << final
                                    << ") but holds no such number and was not warned";
    }
    // Every table ends with the same winning version of every slot.
    auto table = [](const HubCluster::Member& member) {
        std::map<std::pair<std::string, std::int32_t>, JobNumberRow> slots;
        for (JobNumberRow& row : member.Node->Rows())
            slots.emplace(std::pair{row.Week, row.Seq}, std::move(row));
        return slots;
    };
    const auto reference = table(*cluster.members[0]);
    for (const auto& member : cluster.members) {
        const auto slots = table(*member);
        // Equal sizes, together with finding each slot in the reference below, mean that both
        // tables cover the same slots. A slot missing there would make at() throw and fail the
        // test.
        ASSERT_EQ(slots.size(), reference.size());
        for (const auto& [slot, row] : slots) {
            const JobNumberRow& other = reference.at(slot);
            // Compare ranks two versions of a slot, and zero means that neither wins; the owner is
            // compared as well.
            EXPECT_TRUE(Compare(row, other) == 0 && row.Owner == other.Owner) << slot.first << "/" << slot.second;
        }
    }
}

class JobNumberJepsenTest : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(JobNumberJepsenTest, NoCommittedNumberIsHeldTwiceAndEveryRenumberingIsReported) {
    const std::uint64_t seed = GetParam();
    HubCluster cluster(seed);
    const auto ids = FiveIds();
    for (const Guid& id : ids)
        cluster.Add(id);
    std::vector<std::string> a;
    for (const auto& member : cluster.members)
        a.push_back(member->Address);
    cluster.hub->SetFaults({0.15, 0.1, 1, 120});
    cluster.StartAll();
    cluster.clock->Advance(2'000);

    Workload workload(cluster, seed);
    // A stretch of the run. untilMs is counted from the start of the load, not of the phase, and
    // empty groups mean that all PCs can reach each other.
    struct Phase {
        std::int64_t untilMs;
        std::vector<std::set<std::string>> groups;
    };
    // Connected and split phases alternate. PCs in separate groups cannot see each other's numbers
    // and may hand out the same one; the next connected phase brings the clash to light and forces
    // a renumbering. The groups differ each time, so different PCs are cut off.
    const std::vector<Phase> phases = {
        {8'000, {}},  {20'000, {{a[0], a[1]}, {a[2], a[3], a[4]}}},
        {28'000, {}}, {40'000, {{a[0]}, {a[1], a[2]}, {a[3], a[4]}}},
        {48'000, {}}, {56'000, {{a[4]}, {a[0], a[1], a[2], a[3]}}},
    };
    std::int64_t elapsed = 0;
    for (const Phase& phase : phases) {
        if (phase.groups.empty()) {
            cluster.hub->Heal();
        } else {
            cluster.hub->Partition(phase.groups);
        }
        // elapsed runs on across the phases: the second one goes from 8,000 to 20,000, which is
        // 600 ticks.
        for (; elapsed < phase.untilMs; elapsed += 20) {
            workload.Tick();
            cluster.clock->Advance(20);
        }
    }
    cluster.hub->Heal();
    // Packets are still lost at this point, but the parts are joined again, so open requests can
    // finish before the faults are switched off.
    workload.Drain();
    // A calm network: full pushes bring every table together and let every
    // lost number be replaced.
    cluster.hub->SetFaults({});
    cluster.clock->Advance(120'000);
    workload.Drain();
    cluster.clock->Advance(60'000);

    std::size_t renumbered = 0;
    for (const auto& member : cluster.members)
        renumbered += member->Renumbered.size();
    RecordProperty("committed", static_cast<int>(workload.history.Committed.size()));
    RecordProperty("renumbered", static_cast<int>(renumbered));
    // Guards against an empty success: with few commits the checks below would pass without having
    // tested much.
    EXPECT_GT(workload.history.Committed.size(), 100u);
    EXPECT_GT(renumbered, 0u) << "the partitions should have made PCs reuse numbers";
    CheckHistory(cluster, workload.history);
}

// Fixed seeds keep the runs comparable; a failing seed can be run again by itself.
INSTANTIATE_TEST_SUITE_P(FixedSeeds, JobNumberJepsenTest, ::testing::Values(1, 2, 3));

}  // namespace
}  // namespace velmaro::network
