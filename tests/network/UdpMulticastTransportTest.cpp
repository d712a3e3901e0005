// Real sockets, only inside network namespaces that these tests make: the test
// runs itself again under `unshare -rn` (a new user and network namespace that
// holds nothing but its own loopback), and the multi-process test starts its
// node processes the same way. No packet reaches the machine's own interfaces.

#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "base/Errors.h"
#include "network/UdpMulticastTransport.h"
#include "support/NetworkNamespace.h"

namespace velmaro::network {
namespace {

constexpr char kInsideNamespace[] = "VELMARO_LAN_NETNS";

using testing::CanMakeNetworkNamespaces;
using testing::RunProgram;

// False means this process is not the one inside the namespace, so the caller must return before
// it opens a socket.
bool InsideNamespaceOrDelegate() {
    return testing::InsideNetworkNamespaceOrDelegate(kInsideNamespace);
}

// Call it only after InsideNamespaceOrDelegate has returned true; before that it would act on the
// machine's own loopback.
void PrepareLoopback() {
    testing::PrepareLoopbackMulticast();
}

// Collects the datagrams a transport delivers.
struct Inbox {
    // The lock is needed because datagrams can arrive on another thread while the test waits in
    // WaitFor.
    void Add(std::vector<std::uint8_t> bytes, const std::string& from) {
        std::lock_guard lock(mutex);
        received.emplace_back(std::move(bytes), from);
        changed.notify_all();
    }
    // Counts everything received since the start, not just new arrivals. Returns false if the
    // count is not reached within ten seconds.
    bool WaitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return received.size() >= count; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    // Payload first, then the sender's address with its port, in order of arrival.
    std::vector<std::pair<std::vector<std::uint8_t>, std::string>> received;
};

TEST(UdpMulticastTransportTest, SendsToTheGroupAndJoinsWhereItCan) {
    if (!InsideNamespaceOrDelegate()) return;
    PrepareLoopback();

    UdpTransportOptions options;
    options.Port = 47311;
    options.Interfaces = [] {
        // No interface in the namespace has the second address, so joining there fails. The
        // transport must carry on with the loopback alone, as Joined shows below.
        return std::vector<platform::MulticastInterface>{{"lo", "127.0.0.1"}, {"gone", "10.9.9.9"}};
    };
    UdpMulticastTransport first(options);
    const std::vector<std::uint8_t> hello = {1, 2, 3};
    // Sending before Start is an error, not a silent loss.
    EXPECT_THROW(first.Send(hello), InvalidOperationError);

    UdpTransportOptions fallback = options;
    // With no interfaces listed, the transport joins once without naming one and reports that as
    // "default".
    fallback.Interfaces = [] { return std::vector<platform::MulticastInterface>{}; };
    UdpMulticastTransport second(fallback);

    Inbox firstInbox;
    Inbox secondInbox;
    // Both must be listening before the first send, since multicast does not keep datagrams for
    // those who join later.
    first.Start([&](std::vector<std::uint8_t> b, const std::string& f) { firstInbox.Add(std::move(b), f); });
    second.Start([&](std::vector<std::uint8_t> b, const std::string& f) { secondInbox.Add(std::move(b), f); });
    EXPECT_EQ(first.Joined(), std::vector<std::string>{"lo/127.0.0.1"});
    EXPECT_EQ(second.Joined(), std::vector<std::string>{"default"});

    first.Send(hello);
    // UDP allows a datagram with no payload. It must arrive as an empty vector and count as the
    // second one.
    first.Send({});
    ASSERT_TRUE(secondInbox.WaitFor(2));
    ASSERT_TRUE(firstInbox.WaitFor(2));  // multicast loopback: the sender hears itself
    EXPECT_EQ(secondInbox.received[0].first, hello);
    EXPECT_TRUE(secondInbox.received[1].first.empty());
    // Packets leave from the group port itself and not from a random one, so the sender's address
    // ends in the configured port.
    EXPECT_TRUE(secondInbox.received[0].second.ends_with(":47311")) << secondInbox.received[0].second;

    // A callback that throws does not stop the receiving.
    UdpTransportOptions unicastOnly = options;
    // A separate port keeps this transport apart from the two above. Its only target is itself, so
    // each send comes straight back.
    unicastOnly.Port = 47312;
    unicastOnly.Multicast = false;
    unicastOnly.UnicastTargets = {{"127.0.0.1", 47312}};
    UdpMulticastTransport unicast(unicastOnly);
    Inbox unicastInbox;
    int calls = 0;
    unicast.Start([&](std::vector<std::uint8_t> b, const std::string& f) {
        // The first datagram is lost to the exception. The inbox can reach one only if the second
        // is still delivered after it.
        if (++calls == 1) throw std::runtime_error("bad packet");
        unicastInbox.Add(std::move(b), f);
    });
    unicast.Send(hello);
    unicast.Send(hello);
    ASSERT_TRUE(unicastInbox.WaitFor(1));

    // The callbacks hold the inboxes by reference, so the transports are shut down while those
    // still exist.
    first.Dispose();
    second.Dispose();
    unicast.Dispose();
    EXPECT_THROW(first.Send(hello), InvalidOperationError);
}

// What one node process wrote down: the numbers it was given, old to new number for each
// replacement, and the numbers it holds committed at the end.
struct NodeReport {
    std::vector<std::int32_t> Allocated;
    std::map<std::int32_t, std::int32_t> Renumbered;
    std::set<std::int32_t> Final;
    std::vector<std::string> Errors;
};

// Reads one record per line: "renumber 12 40" maps 12 to 40, and an error line is kept whole. A
// file that cannot be opened gives an empty report, which then fails the caller's check on the
// number of allocations.
NodeReport ReadReport(const std::filesystem::path& path) {
    NodeReport report;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        std::int32_t a = 0;
        std::int32_t b = 0;
        if (kind == "alloc" && words >> a) report.Allocated.push_back(a);
        if (kind == "renumber" && words >> a >> b) report.Renumbered[a] = b;
        if (kind == "final" && words >> a) report.Final.insert(a);
        if (kind == "error") report.Errors.push_back(line);
    }
    return report;
}

TEST(UdpMulticastTransportTest, FiveProcessesNeverCommitOneNumberTwice) {
    // Unlike the test above, this one stays outside the namespace. Only the node program runs
    // inside, and the results come back through files in dir.
    if (!CanMakeNetworkNamespaces()) GTEST_SKIP() << "this machine cannot make user and network namespaces";
    const auto dir = std::filesystem::temp_directory_path() / ("velmaro-lan-cluster-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    constexpr int kNodes = 5;
    constexpr int kAllocations = 8;
    // Each node drops 10% of what it receives; tc netem adds 5% loss on lo
    // where the kernel has it.
    ASSERT_EQ(RunProgram({"unshare", "-rn", VELMARO_LAN_TEST_NODE, "cluster", dir.string(), std::to_string(kNodes),
                          std::to_string(kAllocations), "10", "47313"}),
              0);

    // Maps each committed number to the first node that reported it. A second emplace changes
    // nothing, so the failure message can name both nodes.
    std::map<std::int32_t, int> holders;
    for (int i = 0; i < kNodes; ++i) {
        SCOPED_TRACE("node " + std::to_string(i));
        const NodeReport report = ReadReport(dir / ("node-" + std::to_string(i) + ".txt"));
        // The message is evaluated only on failure, when there is at least one error to show.
        EXPECT_TRUE(report.Errors.empty()) << report.Errors.front();
        EXPECT_EQ(report.Allocated.size(), static_cast<std::size_t>(kAllocations));
        for (std::int32_t seq : report.Final) {
            const auto [it, added] = holders.emplace(seq, i);
            EXPECT_TRUE(added) << seq << " is committed by nodes " << it->second << " and " << i;
        }
        for (std::int32_t seq : report.Allocated) {
            std::int32_t final = seq;
            // Follows a chain such as 3 to 41 to 44, after which 44 must be committed by this same
            // node. The step limit ends the walk if the replacements form a loop.
            for (int step = 0; step < 64 && report.Renumbered.contains(final); ++step)
                final = report.Renumbered.at(final);
            EXPECT_TRUE(report.Final.contains(final)) << seq << " ended as " << final;
        }
    }
    // 5 nodes with 8 allocations each must leave exactly 40 different numbers, so none was lost
    // and no extra one stayed committed.
    EXPECT_EQ(holders.size(), static_cast<std::size_t>(kNodes * kAllocations));
    std::ifstream cluster(dir / "cluster.txt");
    std::string netem;
    cluster >> netem;
    // Only recorded with the test result, so a reader can tell what the run reported about netem;
    // nothing depends on it.
    RecordProperty("netem", netem);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmaro::network
