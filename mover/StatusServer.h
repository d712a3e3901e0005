#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/LocalSocket.h"

namespace velmaro::mover {

// Publishes the mover's status line to every client of this user on the local
// socket: one line at once, then one a second; a client's wake line asks for
// a pass. Clients of other users are closed unread; a client that sends a line
// longer than the cap is dropped. A slow client holds up only itself.
class StatusServer {
public:
    using StatusLine = std::function<std::string()>;
    using Wake = std::function<void()>;

    // Binds the socket (IoError when it cannot) and starts accepting.
    StatusServer(const std::filesystem::path& socket, StatusLine statusLine, Wake wake, int intervalMs = 1000);
    // Ends the accept loop and every client.
    ~StatusServer();
    StatusServer(const StatusServer&) = delete;
    StatusServer& operator=(const StatusServer&) = delete;

private:
    struct Client {
        explicit Client(platform::LocalStream s) : Stream(std::move(s)) {}
        platform::LocalStream Stream;
        std::atomic<bool> Done{false};
        std::thread Thread;
    };

    void AcceptLoop();
    void Serve(Client& client);
    void ReapFinished();

    platform::LocalListener listener_;
    StatusLine statusLine_;
    Wake wake_;
    int intervalMs_;
    std::atomic<bool> stopping_{false};
    std::mutex clientsMutex_;
    std::list<std::unique_ptr<Client>> clients_;
    std::thread acceptThread_;
};

}  // namespace velmaro::mover
