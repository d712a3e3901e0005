/*
 * Carries test datagrams between in-memory transports by way of the manual clock. Connect stores
 * an endpoint under an address and shares it with the transport, whose Start and Dispose open and
 * close it. Partitions and faults are applied when a packet is sent, but whether the receiver is
 * open is checked only on arrival. Nothing arrives until the clock is advanced.
 */
#include "network/support/LanHub.h"

namespace velmaro::network::test {

namespace {

class HubTransport : public ILanTransport {
public:
    HubTransport(std::shared_ptr<LanHub> hub, std::string address, std::shared_ptr<LanHub::Endpoint> endpoint)
        : hub_(std::move(hub)), address_(std::move(address)), endpoint_(std::move(endpoint)) {}

    void Start(PacketCallback callback) override {
        endpoint_->Callback = std::move(callback);
        endpoint_->Open = true;
    }
    void Send(std::span<const std::uint8_t> packet) override { hub_->Send(address_, {packet.begin(), packet.end()}); }
    // The endpoint stays in the hub's map, so later sends still draw random numbers for it;
    // Deliver drops the copies.
    void Dispose() override { endpoint_->Open = false; }

private:
    std::shared_ptr<LanHub> hub_;
    std::string address_;
    std::shared_ptr<LanHub::Endpoint> endpoint_;
};

}  // namespace

std::shared_ptr<ILanTransport> LanHub::Connect(const std::string& address) {
    auto endpoint = std::make_shared<Endpoint>();
    // Connecting an address again replaces its endpoint: the earlier transport can still send but
    // receives nothing more.
    endpoints_[address] = endpoint;
    return std::make_shared<HubTransport>(shared_from_this(), address, endpoint);
}

void LanHub::Partition(const std::vector<std::set<std::string>>& groups) {
    groups_ = groups;
}

bool LanHub::CanHear(const std::string& from, const std::string& to) const {
    if (groups_.empty() || from == to) return true;
    for (const auto& group : groups_) {
        if (group.contains(from) && group.contains(to)) return true;
    }
    return false;
}

void LanHub::Send(const std::string& from, const std::vector<std::uint8_t>& bytes) {
    sent_.emplace_back(from, bytes);
    for (const auto& [to, endpoint] : endpoints_) {
        if (!CanHear(from, to)) continue;
        // Receivers are visited in address order, so one seed and the same calls repeat the same
        // faults. The duplicate draw happens only for a packet that was not lost.
        const int copies = Draw() < faults_.Loss ? 0 : (Draw() < faults_.Duplicate ? 2 : 1);
        for (int i = 0; i < copies; ++i) {
            // Each copy draws its own delay, so packets can overtake one another when the two
            // bounds differ.
            const auto delay =
                std::uniform_int_distribution<std::int64_t>(faults_.MinDelayMs, faults_.MaxDelayMs)(random_);
            clock_.Schedule(delay, [this, to = to, from, bytes] { Deliver(to, from, bytes); });
        }
    }
}

void LanHub::Inject(const std::string& from, const std::vector<std::uint8_t>& bytes) {
    for (const auto& [to, endpoint] : endpoints_) {
        // Injected packets skip partitions, faults and the sent log. Even a delay of 0 waits for
        // the next Advance.
        if (to != from) clock_.Schedule(0, [this, to = to, from, bytes] { Deliver(to, from, bytes); });
    }
}

void LanHub::Deliver(const std::string& to, const std::string& from, const std::vector<std::uint8_t>& bytes) {
    const auto endpoint = endpoints_.find(to);
    if (endpoint == endpoints_.end() || !endpoint->second->Open) return;
    try {
        endpoint->second->Callback(bytes, from);
    } catch (...) {
        // A transport ignores what its receiver throws, as the UDP one does.
    }
}

}  // namespace velmaro::network::test
