#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "network/LanTransport.h"
#include "platform/UdpSocket.h"

namespace velmaro::network {

struct UdpTransportOptions {
    std::string Group = "239.255.47.215";
    std::uint16_t Port = 47215;
    bool Multicast = true;
    // Further "<address>" + port pairs that receive every packet.
    std::vector<std::pair<std::string, std::uint16_t>> UnicastTargets;
    std::string BindAddress;  // empty: any IPv4 address
    bool JoinAllInterfaces = true;
    // Where the interfaces to join come from; the system's list when empty.
    std::function<std::vector<platform::MulticastInterface>()> Interfaces;
};

// One UDP socket that sends every packet to the multicast group (and to the
// unicast targets), joins the group on every multicast-capable IPv4 address,
// and hands each received datagram to the callback on its own thread.
class UdpMulticastTransport : public ILanTransport {
public:
    explicit UdpMulticastTransport(UdpTransportOptions options = {});
    ~UdpMulticastTransport() override;

    void Start(PacketCallback callback) override;
    void Send(std::span<const std::uint8_t> packet) override;
    void Dispose() override;

    // "<interface>/<address>" per joined address, or "default".
    std::vector<std::string> Joined() const;

private:
    void JoinGroup(platform::UdpSocket& socket);
    void Loop(PacketCallback callback);

    UdpTransportOptions options_;
    mutable std::shared_mutex socketLock_;  // Send against Dispose
    std::unique_ptr<platform::UdpSocket> socket_;
    std::vector<std::string> joined_;
    std::thread receiver_;
    std::atomic<bool> stop_{false};
};

}  // namespace velmaro::network
