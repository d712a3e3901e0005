// Allocations per second across five PCs, and the state file's cost.
//
// Hub: five nodes on the in-memory hub with a hand-moved clock (1 ms per
// datagram), so the figure is the CPU cost of the protocol: sealing, opening,
// merging and the state of every node.
//
// Udp: five nodes with real multicast sockets and the system clock, each
// allocation waiting its real 300 ms. It runs only inside a network namespace
// made for it, never on the machine's own interfaces:
//   unshare -rn sh -c 'ip link set lo up && ip route add 224.0.0.0/4 dev lo &&
//                      VELMARO_LAN_NETNS=1 build/release/bench/network/bench_network'

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <future>

#include "network/FileJobNumberStore.h"
#include "network/JobNumberNode.h"
#include "network/UdpMulticastTransport.h"
#include "network/support/HubCluster.h"

namespace velmaro::network {
namespace {

constexpr int kNodes = 5;

std::string WeekKey(int index) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", 1000 + index % 8000);
    return text;
}

Guid NodeId(int i) {
    return *Guid::Parse("b0000000-0000-4000-8000-00000000000" + std::to_string(i));
}

void CommitAll(std::vector<std::pair<JobNumberNode*, std::future<AllocatedNumber>>>& tasks) {
    for (auto& [node, task] : tasks) {
        const AllocatedNumber number = task.get();
        node->Commit(number.Week, number.Seq);
    }
}

void BM_HubAllocations(benchmark::State& state) {
    const int perNode = static_cast<int>(state.range(0));
    test::HubCluster cluster(7);
    for (int i = 0; i < kNodes; ++i)
        cluster.Add(NodeId(i));
    cluster.StartAll();
    cluster.clock->Advance(1000);
    int round = 0;
    std::int64_t virtualMs = 0;
    for (auto _ : state) {
        const std::string week = WeekKey(round++);
        std::vector<std::pair<JobNumberNode*, std::future<AllocatedNumber>>> tasks;
        for (auto& member : cluster.members) {
            for (int i = 0; i < perNode; ++i)
                tasks.emplace_back(member->Node.get(), member->Node->AllocateAsync(week));
        }
        const std::int64_t before = cluster.clock->NowMs();
        cluster.clock->AdvanceUntil(
            [&] {
                for (auto& [node, task] : tasks) {
                    if (task.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
                }
                return true;
            },
            600'000, 5);
        virtualMs += cluster.clock->NowMs() - before;
        CommitAll(tasks);
    }
    state.SetItemsProcessed(state.iterations() * kNodes * perNode);
    state.counters["virtual_ms_per_round"] = static_cast<double>(virtualMs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HubAllocations)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_UdpAllocations(benchmark::State& state) {
    if (!std::getenv("VELMARO_LAN_NETNS")) {
        state.SkipWithError("runs only inside a network namespace made for it (see the file's comment)");
        for (auto _ : state) {
        }
        return;
    }
    const int perNode = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<JobNumberNode>> nodes;
    for (int i = 0; i < kNodes; ++i) {
        JobNumberNodeOptions options;
        options.StudioCode = "K7M";
        options.Key = std::vector<std::uint8_t>(32, 3);
        options.PcId = NodeId(i);
        UdpTransportOptions udp;
        udp.Port = 47400;
        nodes.push_back(std::make_unique<JobNumberNode>(options, std::make_shared<UdpMulticastTransport>(udp),
                                                        std::make_shared<InMemoryJobNumberStore>()));
        nodes.back()->Start();
    }
    int round = 0;
    for (auto _ : state) {
        const std::string week = WeekKey(round++);
        std::vector<std::pair<JobNumberNode*, std::future<AllocatedNumber>>> tasks;
        for (auto& node : nodes) {
            for (int i = 0; i < perNode; ++i)
                tasks.emplace_back(node.get(), node->AllocateAsync(week));
        }
        CommitAll(tasks);
    }
    state.SetItemsProcessed(state.iterations() * kNodes * perNode);
}
BENCHMARK(BM_UdpAllocations)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// A state file of `rows` rows in weeks long settled, as years of jobs leave it.
std::shared_ptr<FileJobNumberStore> FilledStore(const std::filesystem::path& path, int rows) {
    std::filesystem::remove(path);
    auto store = std::make_shared<FileJobNumberStore>(path);
    std::vector<JobNumberRow> table;
    for (int i = 0; i < rows; ++i) {
        table.push_back(
            test::Row(WeekKey(i / 400), i % 400 + 1, 0, JobState::Kaydedildi, NodeId(i % kNodes), test::kStartMs));
    }
    store->Save(table);
    store->WaitUntilSaved();
    return store;
}

std::filesystem::path BenchFile(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string("velmaro-bench-") + name + ".json");
}

// One change written through to the disk: the whole table is rewritten.
void BM_StateFileSave(benchmark::State& state) {
    const auto path = BenchFile("save");
    auto store = FilledStore(path, static_cast<int>(state.range(0)));
    std::int32_t seq = 0;
    for (auto _ : state) {
        store->Save({test::Row("9999", ++seq % 46000, 0, JobState::Ayrildi, NodeId(0), test::kStartMs)});
        store->WaitUntilSaved();
    }
    state.counters["rows"] = static_cast<double>(state.range(0));
    store.reset();
    std::filesystem::remove(path);
}
BENCHMARK(BM_StateFileSave)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reservations of one PC beside another on the hub, each committed (and so on
// the disk) before the next, over a state file of that many rows.
void BM_ReservationsWithStateFile(benchmark::State& state) {
    const auto path = BenchFile("reserve");
    auto store = FilledStore(path, static_cast<int>(state.range(0)));
    test::HubCluster cluster(11);
    auto& a = cluster.Add(NodeId(0), store);
    cluster.Add(NodeId(1));
    cluster.StartAll();
    cluster.clock->Advance(1000);
    for (auto _ : state) {
        const AllocatedNumber number = cluster.Allocate(a, "9998");
        a.Node->Commit(number.Week, number.Seq);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rows"] = static_cast<double>(state.range(0));
    cluster.members.clear();
    store.reset();
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReservationsWithStateFile)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace velmaro::network

BENCHMARK_MAIN();
