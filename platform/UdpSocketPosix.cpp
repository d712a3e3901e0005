/*
 * Wraps one IPv4 UDP socket in the POSIX socket calls and lists the interface addresses that can
 * carry multicast. The constructor opens the descriptor, the other methods work on it, and Close
 * sets it to -1, after which Send returns false at once. Configure has to run before Bind, because
 * address reuse counts only if it is set when the address is bound.
 */
#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/SystemError.h"

namespace velmaro::platform {

namespace {

in_addr ParseAddress(const std::string& text) {
    in_addr address{};
    if (text.empty()) {
        address.s_addr = htonl(INADDR_ANY);
    } else if (::inet_pton(AF_INET, text.c_str(), &address) != 1) {
        ThrowSystemError(EINVAL, "IPv4 address", text);
    }
    return address;
}

std::string AddressText(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// The kernel is told sizeof value, so the argument's type matters: int for flags, timeval for the
// time-out, unsigned char for multicast TTL and loopback.
template <typename T>
void SetOption(int fd, int level, int name, const T& value, const char* what) {
    if (::setsockopt(fd, level, name, &value, sizeof value) != 0) ThrowSystemError(errno, "setsockopt", what);
}

}  // namespace

std::vector<MulticastInterface> ListMulticastInterfaces() {
    std::vector<MulticastInterface> found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return found;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_MULTICAST) == 0) continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        found.push_back({entry->ifa_name, AddressText(address->sin_addr)});
    }
    ::freeifaddrs(list);
    return found;
}

UdpSocket::UdpSocket() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd_ < 0) ThrowSystemError(errno, "socket", "udp");
}

UdpSocket::~UdpSocket() {
    Close();
}

void UdpSocket::Configure(int receiveTimeoutMs) {
    SetOption(fd_, SOL_SOCKET, SO_REUSEADDR, 1, "SO_REUSEADDR");
    SetOption(fd_, SOL_SOCKET, SO_BROADCAST, 1, "SO_BROADCAST");
    timeval timeout{};
    // 2500 ms becomes 2 s and 500000 µs; 0 ms means no time-out, so Receive would block until data
    // comes.
    timeout.tv_sec = receiveTimeoutMs / 1000;
    timeout.tv_usec = (receiveTimeoutMs % 1000) * 1000;
    SetOption(fd_, SOL_SOCKET, SO_RCVTIMEO, timeout, "SO_RCVTIMEO");
}

void UdpSocket::Bind(const std::string& address, std::uint16_t port) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr = ParseAddress(address);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ThrowSystemError(errno, "bind", address + ":" + std::to_string(port));
    }
}

void UdpSocket::ConfigureMulticast() {
    SetOption(fd_, IPPROTO_IP, IP_MULTICAST_TTL, static_cast<unsigned char>(1), "IP_MULTICAST_TTL");
    SetOption(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, static_cast<unsigned char>(1), "IP_MULTICAST_LOOP");
#ifdef IP_MULTICAST_ALL
    // Linux otherwise delivers datagrams of every group any socket on the host joined.
    SetOption(fd_, IPPROTO_IP, IP_MULTICAST_ALL, 0, "IP_MULTICAST_ALL");
#endif
}

void UdpSocket::Join(const std::string& group, const std::string& localAddress) {
    ip_mreq request{};
    request.imr_multiaddr = ParseAddress(group);
    request.imr_interface = ParseAddress(localAddress);
    // Membership is per group and interface; asking twice for the same pair on one socket fails
    // and throws.
    if (::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0) {
        ThrowSystemError(errno, "join " + group + " on", localAddress.empty() ? "default" : localAddress);
    }
}

bool UdpSocket::Send(std::span<const std::uint8_t> bytes, const std::string& address, std::uint16_t port) {
    if (fd_ < 0) return false;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) return false;
    const auto sent = ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&target), sizeof target);
    return sent == static_cast<ssize_t>(bytes.size());
}

std::optional<UdpSocket::Datagram> UdpSocket::Receive(std::span<std::uint8_t> buffer) {
    sockaddr_in sender{};
    socklen_t senderSize = sizeof sender;
    // MSG_TRUNC returns the datagram's full length even when the buffer is shorter, hence the cap
    // on Size: 2000 bytes arriving for a buffer of 1500 give 1500. An empty datagram gives Size 0,
    // not nullopt.
    const auto received =
        ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&sender), &senderSize);
    if (received < 0) return std::nullopt;
    Datagram datagram;
    datagram.Size = std::min(static_cast<std::size_t>(received), buffer.size());
    if (senderSize >= sizeof sender && sender.sin_family == AF_INET) {
        datagram.Sender = AddressText(sender.sin_addr) + ":" + std::to_string(ntohs(sender.sin_port));
    }
    return datagram;
}

void UdpSocket::Close() {
    // Lets the destructor run after an explicit Close; closing the same number twice could hit a
    // descriptor opened since.
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace velmaro::platform
