// A long run by hand, not part of the suite: several job-number PCs as their
// own processes reserve and commit numbers while they drop off the network now
// and then and are killed with SIGKILL and started again; at the end every PC
// settles and the run counts the numbers held by two PCs (must be 0).
//
// Runs only inside a network namespace made for it, for example:
//   unshare -rn build/test/bin/velmaro_lan_kill_run run /tmp/killrun 5 180 47600
//
//   run <dir> <nodes> <seconds> <port>   the harness
//   pc <dir> <index> <port>              one PC (started by the harness)
//
// A PC writes <dir>/pc-<index>.log: "commit <seq>" for every acknowledged
// commit and "replaced <old> <new>" for every replacement it knows of (reported
// or found in its table at start). What each PC holds at the end is read from
// its state file.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lan_node/TestPcSetup.h"
#include "network/FileJobNumberStore.h"
#include "network/JobNumberNode.h"
#include "network/StateFile.h"
#include "network/UdpMulticastTransport.h"

namespace {

using namespace velmaro::network;
namespace lan_node = velmaro::network::lan_node;
using Clock = std::chrono::steady_clock;

constexpr char kWeek[] = "2451";

std::atomic<bool> calm{false};
std::atomic<bool> stopping{false};

// Cuts the PC off the network while `Isolated` is set, in both directions.
class SwitchableTransport : public ILanTransport {
public:
    explicit SwitchableTransport(std::shared_ptr<ILanTransport> inner) : inner_(std::move(inner)) {}

    void Start(PacketCallback callback) override {
        inner_->Start([this, callback = std::move(callback)](std::vector<std::uint8_t> bytes, const std::string& from) {
            if (!Isolated) callback(std::move(bytes), from);
        });
    }
    void Send(std::span<const std::uint8_t> packet) override {
        if (!Isolated) inner_->Send(packet);
    }
    void Dispose() override { inner_->Dispose(); }

    std::atomic<bool> Isolated{false};

private:
    std::shared_ptr<ILanTransport> inner_;
};

int RunPc(const std::string& dir, int index, int port) {
    ::signal(SIGUSR1, [](int) { calm = true; });
    ::signal(SIGTERM, [](int) { stopping = true; });
    lan_node::LineLog log(dir + "/pc-" + std::to_string(index) + ".log", std::ios::app);
    auto write = [&](const std::string& line) { log.Write(line); };

    JobNumberNodeOptions options = lan_node::NodeOptions(index, 9);
    options.PeerSilenceMs = 3000;
    UdpTransportOptions udp;
    udp.Port = static_cast<std::uint16_t>(port);
    auto transport = std::make_shared<SwitchableTransport>(std::make_shared<UdpMulticastTransport>(udp));
    auto store = std::make_shared<FileJobNumberStore>(dir + "/is-no-ag-" + std::to_string(index) + ".json");
    JobNumberNode node(options, transport, store);
    node.SetHandlers({{}, {}, [&](const RenumberInfo& info) {
                          write("replaced " + std::to_string(info.OldSeq) + " " + std::to_string(info.NewSeq));
                      }});
    node.Start();
    for (const RenumberInfo& info : node.Replacements())
        write("replaced " + std::to_string(info.OldSeq) + " " + std::to_string(info.NewSeq));

    std::mt19937 random(static_cast<unsigned>(index * 7919 + ::getpid()));
    auto isolatedUntil = Clock::now();
    while (!stopping) {
        if (calm) {
            transport->Isolated = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        // Now and then the PC drops off the network for a while: numbers taken
        // meanwhile may be taken elsewhere too and must be replaced later.
        const auto now = Clock::now();
        if (transport->Isolated && now >= isolatedUntil) transport->Isolated = false;
        if (!transport->Isolated && random() % 40 == 0) {
            transport->Isolated = true;
            isolatedUntil = now + std::chrono::milliseconds(1000 + random() % 3000);
        }
        try {
            const AllocatedNumber number = node.AllocateAsync(kWeek).get();
            node.Commit(kWeek, number.Seq);
            write("commit " + std::to_string(number.Seq));
        } catch (const std::exception& e) {
            write(std::string("error ") + e.what());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 200));
    }
    node.Dispose();
    return 0;
}

pid_t Spawn(const char* self, const std::string& dir, int index, const std::string& port) {
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string text = std::to_string(index);
        ::execl(self, self, "pc", dir.c_str(), text.c_str(), port.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

struct PcLog {
    std::vector<std::int32_t> Commits;
    std::map<std::int32_t, std::int32_t> Replaced;
    int Errors = 0;
};

PcLog ReadLog(const std::string& path) {
    PcLog log;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        std::int32_t a = 0;
        std::int32_t b = 0;
        if (kind == "commit" && words >> a) log.Commits.push_back(a);
        if (kind == "replaced" && words >> a >> b) log.Replaced[a] = b;
        if (kind == "error") ++log.Errors;
    }
    return log;
}

struct Held {
    std::set<std::int32_t> Committed;  // numbers the PC holds committed
    int Owed = 0;
};

Held ReadState(const std::string& path, int index) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    Held held;
    for (const JobNumberRow& row : StateFile::Read(text.str()).Rows) {
        if (row.Owner == lan_node::NodeId(index) && row.State == JobState::Kaydedildi) held.Committed.insert(row.Seq);
        if (row.OwedRenumber) ++held.Owed;
    }
    return held;
}

// Counts what the logs show once every PC has settled and stopped.
int Report(const std::string& dir, int nodes, int kills) {
    std::map<std::int32_t, int> holders;
    int commits = 0;
    int replacements = 0;
    int owed = 0;
    int errors = 0;
    int lostJobs = 0;
    for (int i = 0; i < nodes; ++i) {
        const PcLog log = ReadLog(dir + "/pc-" + std::to_string(i) + ".log");
        const Held held = ReadState(dir + "/is-no-ag-" + std::to_string(i) + ".json", i);
        for (std::int32_t seq : held.Committed)
            ++holders[seq];
        commits += static_cast<int>(log.Commits.size());
        replacements += static_cast<int>(log.Replaced.size());
        owed += held.Owed;
        errors += log.Errors;
        // Every acknowledged commit ends under a number its PC holds committed.
        for (std::int32_t seq : log.Commits) {
            for (int step = 0; step < 64 && log.Replaced.contains(seq); ++step)
                seq = log.Replaced.at(seq);
            if (!held.Committed.contains(seq)) ++lostJobs;
        }
    }
    int twice = 0;
    std::size_t held = 0;
    for (const auto& [seq, count] : holders) {
        held += 1;
        if (count > 1) ++twice;
    }
    std::cout << "pcs " << nodes << ", kills " << kills << ", acknowledged commits " << commits
              << ", numbers held committed " << held << ", numbers two PCs hold committed " << twice
              << ", committed jobs left under a number their PC does not hold (another PC's) " << lostJobs
              << ", replacements " << replacements << ", renumberings still owed " << owed << ", failed allocations "
              << errors << '\n';
    return twice == 0 && lostJobs == 0 && owed == 0 ? 0 : 1;
}

int Run(const std::string& dir, int nodes, int seconds, const std::string& port, const char* self) {
    if (std::system("ip link set lo up") != 0 || std::system("ip route add 224.0.0.0/4 dev lo") != 0) return 3;
    std::vector<pid_t> pcs;
    for (int i = 0; i < nodes; ++i)
        pcs.push_back(Spawn(self, dir, i, port));
    std::mt19937 random(12345);
    int kills = 0;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500 + random() % 1500));
        const int victim = static_cast<int>(random() % nodes);
        ::kill(pcs[victim], SIGKILL);
        ::waitpid(pcs[victim], nullptr, 0);
        ++kills;
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 500));
        pcs[victim] = Spawn(self, dir, victim, port);
    }
    // Calm: no more numbers, no more isolation; full pushes bring every table
    // together and every lost number is replaced. The last PC started has
    // set up its signals by then.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (pid_t pc : pcs)
        ::kill(pc, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::seconds(20));
    for (pid_t pc : pcs) {
        ::kill(pc, SIGTERM);
        ::waitpid(pc, nullptr, 0);
    }
    return Report(dir, nodes, kills);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    try {
        if (args.size() == 6 && args[1] == "run") {
            return Run(args[2], std::stoi(args[3]), std::stoi(args[4]), args[5], argv[0]);
        }
        if (args.size() == 5 && args[1] == "pc") return RunPc(args[2], std::stoi(args[3]), std::stoi(args[4]));
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 2;
    }
    std::cerr << "usage: run <dir> <pcs> <seconds> <port> | pc <dir> <index> <port>\n";
    return 64;
}
