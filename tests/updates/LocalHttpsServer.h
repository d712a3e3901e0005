#pragma once

#include "support/TempDir.h"
#include "updates/HttpClient.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace velmaro::testing {

// How the server answers one path.
struct Route {
    int Status = 200;
    std::string Body{};
    std::map<std::string, std::string> Headers{};
    // Announced length: the body's own by default; nothing announces none.
    std::optional<std::optional<std::int64_t>> ContentLength{};
    std::optional<std::size_t> SendBytes{};  // cut the body short
    bool Stall = false;                      // stop sending (without closing) after SendBytes
};

struct LoggedRequest {
    std::string Path;
    std::string UserAgent;
    std::string Accept;
};

// python3's http.server with TLS on 127.0.0.1 and a free port, its certificate
// issued by a CA that the openssl tool makes for this run. Clients trust it only
// through ClientOptions(); the release host is routed to it with CONNECT_TO.
class LocalHttpsServer {
public:
    LocalHttpsServer();
    ~LocalHttpsServer();
    LocalHttpsServer(const LocalHttpsServer&) = delete;
    LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

    void SetRoute(const std::string& path, const Route& route);
    std::vector<LoggedRequest> Requests() const;

    int Port() const { return port_; }
    std::string BaseAddress() const;                            // "https://127.0.0.1:<port>/"
    std::string ReleaseUrl(const std::string& fileName) const;  // on the release host
    updates::HttpClientOptions ClientOptions() const;

private:
    void MakeCertificates();
    void Start();
    void WriteRoutes() const;

    TempDir dir_;
    std::map<std::string, Route> routes_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace velmaro::testing
