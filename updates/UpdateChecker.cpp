/*
 * Asks the update server for a channel's release and reduces the answer to one UpdateCheckResult.
 * CheckAsync fetches, Interpret sorts out the HTTP status and the JSON, and Evaluate verifies the
 * envelope and then judges the manifest inside it. Each step returns at its first failed test, so
 * their order decides which status is reported. No manifest field is looked at before the
 * signature holds.
 */
#include "updates/UpdateChecker.h"

#include "updates/SemVer.h"
#include "updates/UpdateJson.h"
#include "updates/UpdateResponse.h"
#include "updates/Url.h"

#include <algorithm>
#include <utility>

namespace velmaro::updates {

namespace {

constexpr std::string_view kUpdateType = "update";
constexpr std::string_view kFilesPath = "/indir/files/";

UpdateCheckResult Result(UpdateCheckStatus status, std::optional<std::string> detail = std::nullopt,
                         std::optional<UpdateManifest> manifest = std::nullopt,
                         std::optional<UpdateFile> file = std::nullopt) {
    return UpdateCheckResult{status, std::move(manifest), std::move(file), std::move(detail)};
}

// Plain http is accepted only for a loopback address, so a local server works without TLS.
void RequireHttpsOrLoopback(const std::string& baseAddress) {
    const auto url = Url::Parse(baseAddress);
    if (!url || !(url->Scheme == "https" || (url->Scheme == "http" && url->IsLoopback()))) {
        throw ArgumentError("update API must use HTTPS");
    }
}

}  // namespace

// baseAddress_ must be initialized before `options` is moved into options_; the order in which the
// class declares these members decides that, not the order written here.
UpdateChecker::UpdateChecker(TrustStore trustStore, std::string currentVersion, std::string platformId,
                             UpdateCheckerOptions options)
    : verifier_(std::move(trustStore)), currentVersion_(std::move(currentVersion)), platformId_(std::move(platformId)),
      baseAddress_(options.BaseAddress.value_or(DefaultBaseAddress())), options_(std::move(options)) {
    RequireHttpsOrLoopback(baseAddress_);
    if (!options_.Client) {
        options_.Client = SharedClient();
    }
}

std::string UpdateChecker::DefaultBaseAddress() {
    return VELMARO_UPDATE_API;
}

std::string UpdateChecker::ReleaseHost() {
    return VELMARO_RELEASE_HOST;
}

std::shared_ptr<const HttpClient> UpdateChecker::SharedClient() {
    // Built on the first call and then shared by every checker that was given no client of its
    // own.
    static const auto client = std::make_shared<const HttpClient>(HttpClientOptions{});
    return client;
}

std::string UpdateChecker::RequestUrl() const {
    // The channel is escaped so that a character such as "/" stays inside its one path segment.
    return Url::Resolve(baseAddress_, "v1/updates/" + Url::EscapeDataString(options_.Channel));
}

// Runs on the calling thread and blocks until the answer is in.
UpdateCheckResult UpdateChecker::CheckAsync(std::stop_token stop) const {
    HttpResponse response;
    // HttpTimeoutError derives from HttpError, so its handler has to come first. Cancelling is
    // caught by neither and reaches the caller as OperationCancelledError.
    try {
        response =
            options_.Client->Get(RequestUrl(), {"Accept: application/json", "User-Agent: " + options_.UserAgent}, stop);
    } catch (const HttpTimeoutError& error) {
        return Result(UpdateCheckStatus::Network, "timeout: " + std::string(error.what()));
    } catch (const HttpError& error) {
        return Result(UpdateCheckStatus::Network, error.what());
    }
    return Interpret(response);
}

UpdateCheckResult UpdateChecker::Interpret(const HttpResponse& response) const {
    if (response.Status == 404) {
        return Result(UpdateCheckStatus::NoRelease);
    }
    // The client follows no redirects, so a 302 ends here as Network with the detail "HTTP 302".
    if (response.Status < 200 || response.Status > 299) {
        return Result(UpdateCheckStatus::Network, "HTTP " + std::to_string(response.Status));
    }
    UpdateResponse answer;
    try {
        answer = UpdateResponse::FromJson(UpdateJson::Parse(response.Body));
    } catch (const InvalidDataError& error) {
        return Result(UpdateCheckStatus::Invalid, error.what());
    }
    if (!answer.Update) {
        return Result(UpdateCheckStatus::Invalid, "no envelope");
    }
    return Evaluate(*answer.Update);
}

UpdateCheckResult UpdateChecker::Evaluate(const Envelope& envelope) const {
    using Status = UpdateCheckStatus;
    if (envelope.Cert) {
        return Result(Status::Invalid, "update envelope must not carry a cert");
    }
    if (envelope.Alg != TrustedKey::Ed25519Alg) {
        return Result(Status::Invalid, "update envelope must be Ed25519");
    }
    UpdateManifest manifest;
    try {
        // Open would look the key up again; doing it here first gives an unknown kid its own
        // detail text and reports it ahead of a wrong type.
        verifier_.KeyFor(envelope);
    } catch (const EnvelopeException&) {
        return Result(Status::Invalid, "unknown release key " + envelope.Kid);
    }
    try {
        manifest = verifier_.Open(envelope, kUpdateType, &UpdateManifest::FromJson);
    } catch (const EnvelopeException& error) {
        return Result(Status::Invalid, error.what());
    }
    // The signature says nothing about which channel was asked for, so a correctly signed manifest
    // of another channel is refused here. From this point on, results carry the manifest.
    if (manifest.Channel != options_.Channel) {
        return Result(Status::Invalid, "channel " + manifest.Channel, manifest);
    }
    // Must precede the comparison: Compare puts an unreadable version below every real one, so it
    // would be reported as UpToDate.
    if (!SemVer::TryParse(manifest.Version)) {
        return Result(Status::Invalid, "bad version " + manifest.Version, manifest);
    }
    // Equal and older releases both count as up to date: with 1.4.0 installed, 1.4.0-rc.1 is not
    // offered.
    if (SemVer::Compare(manifest.Version, currentVersion_) <= 0) {
        return Result(Status::UpToDate, std::nullopt, manifest);
    }
    // If a platform is listed twice, the first entry is used and the second is not tried.
    const auto file = std::find_if(manifest.Files.begin(), manifest.Files.end(),
                                   [&](const UpdateFile& f) { return f.Platform == platformId_; });
    if (file == manifest.Files.end()) {
        return Result(Status::NoFileForPlatform, platformId_, manifest);
    }
    const UpdateFile chosen = *file;
    if (!IsAllowedUrl(chosen.Url)) {
        return Result(Status::ForeignUrl, chosen.Url, manifest, chosen);
    }
    // Available needs a positive size and a well-formed hash; a size of 0 ends as Invalid although
    // the signature holds.
    if (chosen.Size > 0 && IsSha256Hex(chosen.Sha256)) {
        return Result(Status::Available, std::nullopt, manifest, chosen);
    }
    return Result(Status::Invalid, "missing size/sha256", manifest, chosen);
}

bool UpdateChecker::IsAllowedUrl(std::string_view text) {
    // The prefix includes the slash after the host, so a longer host name that merely begins with
    // the same letters does not match.
    const std::string prefix = "https://" + ReleaseHost() + std::string(kFilesPath);
    if (text.substr(0, prefix.size()) != prefix) {
        return false;
    }
    // These could lead out of the files directory once the path is resolved, either directly or in
    // percent-encoded form.
    for (const std::string_view forbidden : {"..", "%", "\\"}) {
        if (text.find(forbidden) != std::string_view::npos) {
            return false;
        }
    }
    const auto url = Url::Parse(text);
    // The parsed parts must agree with the text test above; a query or fragment, which a prefix
    // cannot rule out, is refused here.
    return url && url->Scheme == "https" && url->Host == ReleaseHost() && url->Port == "443" && url->UserInfo.empty() &&
           url->Path.substr(0, kFilesPath.size()) == kFilesPath && url->Query.empty() && url->Fragment.empty();
}

bool UpdateChecker::IsSha256Hex(std::string_view text) {
    // 64 hex digits stand for the 32 bytes of a SHA-256 value; both letter cases pass, so a later
    // comparison must allow for either.
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

}  // namespace velmaro::updates
