/*
 * Carries LAN packets over one UDP socket, sending on the caller's thread and receiving on its
 * own. Start prepares the socket completely, publishes it under the lock and only then launches
 * the receiver. Dispose goes the other way: it raises the stop flag, waits for the receiver and
 * then closes the socket.
 */
#include "network/UdpMulticastTransport.h"

#include <array>
#include <mutex>

#include "base/Errors.h"
#include "platform/CurrentThread.h"

namespace velmaro::network {

namespace {

// Bounds how long an idle receiver takes to notice the stop flag, and so how long Dispose waits
// for it.
constexpr int kReceiveTimeoutMs = 250;
constexpr std::size_t kReceiveBuffer = 2048;

}  // namespace

UdpMulticastTransport::UdpMulticastTransport(UdpTransportOptions options) : options_(std::move(options)) {
    if (!options_.Interfaces) options_.Interfaces = platform::ListMulticastInterfaces;
}

UdpMulticastTransport::~UdpMulticastTransport() {
    Dispose();
}

void UdpMulticastTransport::Start(PacketCallback callback) {
    auto socket = std::make_unique<platform::UdpSocket>();
    socket->Configure(kReceiveTimeoutMs);
    socket->Bind(options_.BindAddress, options_.Port);
    if (options_.Multicast) {
        socket->ConfigureMulticast();
        JoinGroup(*socket);
    }
    {
        std::unique_lock lock(socketLock_);
        socket_ = std::move(socket);
    }
    receiver_ = std::thread([this, callback = std::move(callback)] { Loop(callback); });
}

void UdpMulticastTransport::JoinGroup(platform::UdpSocket& socket) {
    if (options_.JoinAllInterfaces) {
        for (const auto& interface : options_.Interfaces()) {
            try {
                socket.Join(options_.Group, interface.Address);
                joined_.push_back(interface.Name + "/" + interface.Address);
            } catch (const Error&) {
                // This address cannot join; the others still may.
            }
        }
    }
    // Reached with nothing joined when joining all is off, the list is empty or each address
    // failed. A failure of this last join is passed on to the caller of Start.
    if (joined_.empty()) {
        socket.Join(options_.Group, "");
        joined_.push_back("default");
    }
}

void UdpMulticastTransport::Send(std::span<const std::uint8_t> packet) {
    // Shared, so sends do not exclude one another, but Dispose cannot close the socket under them.
    std::shared_lock lock(socketLock_);
    if (!socket_) {
        if (stop_) throw InvalidOperationError("the LAN socket is closed");
        throw InvalidOperationError("not started");
    }
    if (options_.Multicast) socket_->Send(packet, options_.Group, options_.Port);
    for (const auto& [address, port] : options_.UnicastTargets)
        socket_->Send(packet, address, port);
}

void UdpMulticastTransport::Loop(PacketCallback callback) {
    platform::SetCurrentThreadName("velmaro-lan-rx");
    std::array<std::uint8_t, kReceiveBuffer> buffer{};
    while (!stop_) {
        // Read without the lock: the socket is set before this thread starts and reset only after
        // it ends, or by this thread itself, after which the flag ends the loop.
        const auto datagram = socket_->Receive(buffer);
        if (!datagram) continue;
        try {
            callback(
                std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(datagram->Size)),
                datagram->Sender);
        } catch (...) {
            // A packet the node could not handle must not stop the receiving.
        }
    }
}

void UdpMulticastTransport::Dispose() {
    stop_ = true;
    // A callback may call Dispose on the receiving thread, which cannot join itself; a later call
    // from another thread then joins it.
    if (receiver_.joinable() && receiver_.get_id() != std::this_thread::get_id()) receiver_.join();
    std::unique_lock lock(socketLock_);
    socket_.reset();
}

std::vector<std::string> UdpMulticastTransport::Joined() const {
    return joined_;
}

}  // namespace velmaro::network
