#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace velmaro::network {

// Carries the node's packets to the other PCs and back.
class ILanTransport {
public:
    // The datagram's bytes and the sender's address text.
    using PacketCallback = std::function<void(std::vector<std::uint8_t>, const std::string&)>;

    virtual ~ILanTransport() = default;
    virtual void Start(PacketCallback callback) = 0;
    virtual void Send(std::span<const std::uint8_t> packet) = 0;
    // Stops delivering; after it returns the callback is not called again.
    virtual void Dispose() = 0;
};

}  // namespace velmaro::network
