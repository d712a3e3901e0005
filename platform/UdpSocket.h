#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmaro::platform {

// An IPv4 address of a network interface that is up and can do multicast.
struct MulticastInterface {
    std::string Name;
    std::string Address;  // dotted quad
    bool operator==(const MulticastInterface&) const = default;
};

// Every IPv4 address of every interface that is up and supports multicast.
std::vector<MulticastInterface> ListMulticastInterfaces();

// One IPv4 UDP socket. Failures of set-up calls are raised through
// ThrowSystemError; Send reports a failed send by its result.
class UdpSocket {
public:
    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Address reuse, broadcast and a receive time-out.
    void Configure(int receiveTimeoutMs);
    void Bind(const std::string& address, std::uint16_t port);
    // Time-to-live 1, loopback on, and only the groups this socket joined.
    void ConfigureMulticast();
    // Joins the group on one local address, or on the default interface when
    // the address is empty.
    void Join(const std::string& group, const std::string& localAddress);
    bool Send(std::span<const std::uint8_t> bytes, const std::string& address, std::uint16_t port);

    struct Datagram {
        std::size_t Size = 0;
        std::string Sender;  // "<address>:<port>"
    };
    // Nothing after the time-out or any other receive error.
    std::optional<Datagram> Receive(std::span<std::uint8_t> buffer);
    // Not to be called while another thread is inside Receive or Send.
    void Close();

private:
    int fd_ = -1;
};

}  // namespace velmaro::platform
