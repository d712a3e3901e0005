/*
 * Serves the status line with one accept thread and one thread per client. The accept thread adds
 * clients to the list and joins finished ones; each client thread sends a line, then reads wake
 * lines until the next one is due. Both kinds of thread watch stopping_, which the destructor sets
 * before joining them.
 */
#include "mover/StatusServer.h"

#include <chrono>

#include "archive/MoverIpc.h"

namespace velmaro::mover {
namespace {

// Bounds how long the accept thread takes to notice stopping_, and thus how long the destructor
// waits for it.
constexpr int AcceptSliceMs = 200;

}  // namespace

StatusServer::StatusServer(const std::filesystem::path& socket, StatusLine statusLine, Wake wake, int intervalMs)
    : listener_(platform::LocalListener::Bind(socket)), statusLine_(std::move(statusLine)), wake_(std::move(wake)),
      intervalMs_(intervalMs), acceptThread_([this] { AcceptLoop(); }) {}

StatusServer::~StatusServer() {
    stopping_ = true;
    // Joined first, so that no client can be added while the list is shut down below. Serve never
    // takes clientsMutex_, so joining client threads under it cannot deadlock.
    acceptThread_.join();
    std::lock_guard lock(clientsMutex_);
    for (auto& client : clients_) {
        client->Stream.Shutdown();
    }
    for (auto& client : clients_) {
        client->Thread.join();
    }
}

void StatusServer::AcceptLoop() {
    while (!stopping_) {
        auto stream = listener_.Accept(AcceptSliceMs);
        ReapFinished();
        if (!stream) {
            continue;
        }
        if (stream->PeerUserId() != platform::EffectiveUserId()) {
            continue;  // another user's process: closed unread
        }
        std::lock_guard lock(clientsMutex_);
        if (stopping_) {
            return;
        }
        // The list holds pointers, so the Client that the thread refers to stays in place until it
        // is reaped.
        auto& client = clients_.emplace_back(std::make_unique<Client>(std::move(*stream)));
        client->Thread = std::thread([this, raw = client.get()] { Serve(*raw); });
    }
}

void StatusServer::ReapFinished() {
    std::lock_guard lock(clientsMutex_);
    for (auto it = clients_.begin(); it != clients_.end();) {
        if ((*it)->Done) {
            (*it)->Thread.join();
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
}

void StatusServer::Serve(Client& client) {
    archive::LineSplitter lines(archive::MoverIpc::MaxClientLineBytes);
    auto onLine = [this](std::string_view line) {
        if (archive::MoverIpc::IsWakeLine(line)) {
            wake_();
        }
    };
    bool open = true;
    while (open && !stopping_) {
        open = client.Stream.SendAll(statusLine_() + "\n");
        auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs_);
        while (open && !stopping_) {
            // Recomputed after each receive, so that a client sending many small pieces cannot
            // delay its next status line.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            std::string bytes;
            auto result = client.Stream.Receive(bytes, static_cast<int>(left.count()));
            if (result == platform::LocalStream::ReadResult::Closed) {
                open = false;
            } else if (result == platform::LocalStream::ReadResult::Data) {
                open = lines.Feed(bytes, onLine);
            }
        }
    }
    client.Stream.Shutdown();
    // Set last, because ReapFinished joins the thread as soon as it sees this.
    client.Done = true;
}

}  // namespace velmaro::mover
