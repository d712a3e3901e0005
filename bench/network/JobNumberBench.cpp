// Allocations per second across five PCs.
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

}  // namespace
}  // namespace velmaro::network

BENCHMARK_MAIN();
