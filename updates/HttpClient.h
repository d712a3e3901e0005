#pragma once

#include "base/Errors.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace velmaro::updates {

// A transport failure: connection, name resolution, TLS, a lost connection.
class HttpError : public IoError {
public:
    using IoError::IoError;
};

// Which of the client's limits ended a request.
enum class HttpLimit { Timeout, LowSpeed };

// The client's own time-out or its stall limit ended the request; Limit() says which.
class HttpTimeoutError : public HttpError {
public:
    HttpTimeoutError(HttpLimit limit, const std::string& message) : HttpError(message), limit_(limit) {}

    HttpLimit Limit() const { return limit_; }

private:
    HttpLimit limit_;
};

struct HttpClientOptions {
    // Whole-request limit, headers and body together.
    std::chrono::milliseconds Timeout{30000};
    // A transfer that receives fewer than LowSpeedBytesPerSecond * LowSpeedTime bytes
    // within a LowSpeedTime window is ended; zero time disables it.
    long LowSpeedBytesPerSecond = 1;
    std::chrono::seconds LowSpeedTime{0};
    // Extra trust anchors (PEM file) instead of the system store. Certificate and
    // host-name checks stay on whatever is given here.
    std::string CaFile{};
    // Fixed connection targets, "host:port:address:port", as tests route a host
    // name to a local server.
    std::vector<std::string> ConnectTo{};

    bool operator==(const HttpClientOptions&) const = default;
};

struct HttpHead {
    long Status = 0;
    std::optional<std::int64_t> ContentLength{};

    bool operator==(const HttpHead&) const = default;
};

struct HttpResponse {
    long Status = 0;
    std::string Body{};

    bool operator==(const HttpResponse&) const = default;
};

// HTTPS GET over libcurl. Redirects are never followed (a 3xx answer is returned
// as it is) and certificate checking is always on. Safe for concurrent requests:
// every request has its own handle.
class HttpClient {
public:
    using Headers = std::vector<std::string>;
    using HeadHandler = std::function<void(const HttpHead&)>;
    using ChunkHandler = std::function<void(std::span<const std::uint8_t>)>;

    explicit HttpClient(HttpClientOptions options = {});

    // The whole answer; throws HttpError, HttpTimeoutError or OperationCancelledError.
    HttpResponse Get(const std::string& url, const Headers& headers, std::stop_token stop = {}) const;
    // Streams the body: `onHead` runs once the headers are in, then `onChunk` per
    // received piece. An exception from a handler ends the transfer and is rethrown.
    void Stream(const std::string& url, const Headers& headers, const HeadHandler& onHead, const ChunkHandler& onChunk,
                std::stop_token stop = {}) const;

    const HttpClientOptions& Options() const { return options_; }

private:
    HttpClientOptions options_;
};

}  // namespace velmaro::updates
