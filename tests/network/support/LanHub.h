#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "network/LanTransport.h"
#include "network/support/ManualLanClock.h"

namespace velmaro::network::test {

// What the hub does to each datagram on its way to one receiver.
struct HubFaults {
    double Loss = 0;       // probability that a copy is lost
    double Duplicate = 0;  // probability that a delivered copy arrives twice
    std::int64_t MinDelayMs = 1;
    std::int64_t MaxDelayMs = 1;
};

// An in-memory multicast segment: every datagram goes to every connected
// transport (the sender's own included, as multicast loopback does), through
// the clock's queue, with seeded loss, delay and duplication, and not across a
// partition.
class LanHub : public std::enable_shared_from_this<LanHub> {
public:
    LanHub(ManualLanClock& clock, std::uint64_t seed) : clock_(clock), random_(seed) {}

    std::shared_ptr<ILanTransport> Connect(const std::string& address);
    void SetFaults(const HubFaults& faults) { faults_ = faults; }
    // Only addresses of the same group hear each other; addresses in no group
    // hear nobody.
    void Partition(const std::vector<std::set<std::string>>& groups);
    void Heal() { groups_.clear(); }
    // Sends raw bytes as if `from` had sent them (a forged or replayed packet).
    void Inject(const std::string& from, const std::vector<std::uint8_t>& bytes);
    // Every datagram sent through the hub so far, by sender.
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& Sent() const { return sent_; }
    void ClearSent() { sent_.clear(); }

    void Send(const std::string& from, const std::vector<std::uint8_t>& bytes);

    struct Endpoint {
        ILanTransport::PacketCallback Callback;
        bool Open = false;
    };

private:
    bool CanHear(const std::string& from, const std::string& to) const;
    void Deliver(const std::string& to, const std::string& from, const std::vector<std::uint8_t>& bytes);
    double Draw() { return std::uniform_real_distribution<double>(0, 1)(random_); }

    ManualLanClock& clock_;
    std::mt19937_64 random_;
    HubFaults faults_;
    std::map<std::string, std::shared_ptr<Endpoint>> endpoints_;
    std::vector<std::set<std::string>> groups_;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> sent_;
};

}  // namespace velmaro::network::test
