// One job-number PC for the multi-process test, or the harness that starts
// several of them. Runs only inside a network namespace that the test made:
//
//   cluster <dir> <nodes> <allocations> <drop percent> <port>
//       (in a fresh namespace) brings lo up with a multicast route, tries to add
//       packet loss with tc netem, runs <nodes> node processes and waits for them.
//   node <dir> <index> <allocations> <drop percent> <port>
//       allocates and commits numbers of one week, then settles and writes
//       <dir>/node-<index>.txt: "alloc <seq>", "renumber <old> <new>" and
//       "final <seq>" for each own committed number.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lan_node/TestPcSetup.h"
#include "network/FileJobNumberStore.h"
#include "network/JobNumberNode.h"
#include "network/UdpMulticastTransport.h"

namespace {

using namespace velmaro::network;

constexpr char kWeek[] = "2451";

// Drops a share of the received datagrams, as a lossy network would.
class LossyTransport : public ILanTransport {
public:
    LossyTransport(std::shared_ptr<ILanTransport> inner, int dropPercent, unsigned seed)
        : inner_(std::move(inner)), dropPercent_(dropPercent), random_(seed) {}

    void Start(PacketCallback callback) override {
        inner_->Start([this, callback = std::move(callback)](std::vector<std::uint8_t> bytes, const std::string& from) {
            {
                std::lock_guard lock(mutex_);
                if (static_cast<int>(random_() % 100) < dropPercent_) return;
            }
            callback(std::move(bytes), from);
        });
    }
    void Send(std::span<const std::uint8_t> packet) override { inner_->Send(packet); }
    void Dispose() override { inner_->Dispose(); }

private:
    std::shared_ptr<ILanTransport> inner_;
    int dropPercent_;
    std::mutex mutex_;
    std::mt19937 random_;
};

int RunNode(const std::string& dir, int index, int allocations, int dropPercent, int port) {
    velmaro::network::lan_node::LineLog log(dir + "/node-" + std::to_string(index) + ".txt", std::ios::out);
    auto write = [&](const std::string& line) { log.Write(line); };

    JobNumberNodeOptions options = velmaro::network::lan_node::NodeOptions(index, 7);
    UdpTransportOptions udp;
    udp.Port = static_cast<std::uint16_t>(port);
    auto transport = std::make_shared<LossyTransport>(std::make_shared<UdpMulticastTransport>(udp), dropPercent,
                                                      static_cast<unsigned>(index * 7919 + 1));
    auto store = std::make_shared<FileJobNumberStore>(dir + "/state-" + std::to_string(index) + ".json");
    JobNumberNode node(options, transport, store);
    node.SetHandlers({{}, {}, [&](const RenumberInfo& info) {
                          write("renumber " + std::to_string(info.OldSeq) + " " + std::to_string(info.NewSeq) +
                                (info.Committed ? " committed" : ""));
                      }});
    node.Start();
    // Let every node hear the others before the allocations begin.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (int i = 0; i < allocations; ++i) {
        try {
            const AllocatedNumber number = node.AllocateAsync(kWeek).get();
            write("alloc " + std::to_string(number.Seq));
            node.Commit(kWeek, number.Seq);
        } catch (const std::exception& e) {
            write(std::string("error ") + e.what());
        }
    }
    // Settle: full pushes and heartbeats bring every table together and let
    // every lost number be renumbered.
    std::this_thread::sleep_for(std::chrono::milliseconds(6000));
    for (const JobNumberRow& row : node.Rows()) {
        if (row.Owner == node.PcId() && row.State == JobState::Kaydedildi) write("final " + std::to_string(row.Seq));
    }
    node.Dispose();
    return 0;
}

int Shell(const std::string& command) {
    return std::system(command.c_str());
}

int RunCluster(const std::string& dir, int nodes, const std::string& allocations, const std::string& drop,
               const std::string& port, const char* self) {
    if (Shell("ip link set lo up") != 0 || Shell("ip route add 224.0.0.0/4 dev lo") != 0) return 3;
    const bool netem = Shell("tc qdisc add dev lo root netem loss 5% 2>/dev/null") == 0;
    std::ofstream(dir + "/cluster.txt") << (netem ? "netem" : "no-netem") << '\n';
    std::vector<pid_t> children;
    for (int i = 0; i < nodes; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            const std::string index = std::to_string(i);
            ::execl(self, self, "node", dir.c_str(), index.c_str(), allocations.c_str(), drop.c_str(), port.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (child < 0) return 4;
        children.push_back(child);
    }
    int failed = 0;
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    return failed == 0 ? 0 : 5;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    try {
        if (args.size() == 7 && args[1] == "cluster") {
            return RunCluster(args[2], std::stoi(args[3]), args[4], args[5], args[6], argv[0]);
        }
        if (args.size() == 7 && args[1] == "node") {
            return RunNode(args[2], std::stoi(args[3]), std::stoi(args[4]), std::stoi(args[5]), std::stoi(args[6]));
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 2;
    }
    std::cerr << "usage: cluster|node <dir> <count|index> <allocations> <drop percent> <port>\n";
    return 64;
}
