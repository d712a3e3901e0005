#pragma once

#include "updates/EnvelopeVerifier.h"
#include "updates/HttpClient.h"
#include "updates/UpdateCheckResult.h"

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace velmaro::updates {

struct UpdateCheckerOptions {
    // Absolute, ending with "/"; nothing means the built-in address.
    std::optional<std::string> BaseAddress{};
    std::string Channel = "stable";
    std::string UserAgent = "Velmaro";
    // Nothing means the shared check client (30 s time-out).
    std::shared_ptr<const HttpClient> Client{};
};

// Asks the update API which release of the channel is current, accepts only an
// envelope signed by a key of the trust store, and decides whether a newer release
// exists for this platform.
class UpdateChecker {
public:
    // Throws ArgumentError "update API must use HTTPS" for a base address that is
    // neither https nor loopback.
    UpdateChecker(TrustStore trustStore, std::string currentVersion, std::string platformId,
                  UpdateCheckerOptions options = {});

    // One request, then Evaluate. Runs on the calling thread. Only a stop request
    // through `stop` escapes, as OperationCancelledError.
    UpdateCheckResult CheckAsync(std::stop_token stop = {}) const;
    // The evaluation rules alone, no input or output.
    UpdateCheckResult Evaluate(const Envelope& envelope) const;

    // "https://<ReleaseHost>/indir/files/..." with nothing that could lead elsewhere.
    static bool IsAllowedUrl(std::string_view url);
    // Exactly 64 hexadecimal digits, either case.
    static bool IsSha256Hex(std::string_view text);

    static std::string DefaultBaseAddress();
    static std::string ReleaseHost();
    static std::shared_ptr<const HttpClient> SharedClient();

    // The address the check requests.
    std::string RequestUrl() const;

private:
    UpdateCheckResult Interpret(const HttpResponse& response) const;

    EnvelopeVerifier verifier_;
    std::string currentVersion_;
    std::string platformId_;
    std::string baseAddress_;
    UpdateCheckerOptions options_;
};

}  // namespace velmaro::updates
