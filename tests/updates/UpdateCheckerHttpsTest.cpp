/*
 * Runs UpdateChecker::CheckAsync against a local HTTPS server and checks which status and detail
 * come out of each answer, failed connection, stall or stop. The fixture signs manifests with one
 * TestSigner and builds checkers that trust that same signer, so a refused envelope is refused for
 * the reason its case sets up. A test sets the route for the check path, runs the check and may
 * then read the server's request log to see what really arrived.
 */
#include "updates/UpdateChecker.h"

#include "updates/LocalHttpsServer.h"
#include "updates/SignedEnvelopes.h"
#include "updates/TestSigner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmaro::updates {
namespace {

using testing::LocalHttpsServer;
using testing::Route;
using testing::SignEnvelope;
using testing::TestSigner;
using testing::TrustStoreFor;

const std::string kCheckPath = "/v1/updates/stable";

// Puts the envelope under "update". A body without that member, or with null there, counts as "no
// envelope" in the cases below.
std::string AnswerWith(const Envelope& envelope) {
    json::Value answer{json::Object{}};
    answer.Add("update", envelope.ToJson());
    return json::Write(answer);
}

// Version 2.0.0 is above the 1.2.3 the fixture's checker is built with and the platform matches
// it, so a signed copy gives Available unless the caller passes an address that is refused.
std::string NewerManifest(const std::string& url = "https://" + UpdateChecker::ReleaseHost() +
                                                   "/indir/files/setup.run") {
    return R"({"channel":"stable","version":"2.0.0","files":[{"platform":"linux-x64","url":")" + url +
           R"(","size":10,"sha256":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"}]})";
}

class UpdateCheckerHttpsTest : public ::testing::Test {
protected:
    // No channel is set, so the request goes to the default one, which is the "stable" in
    // kCheckPath. Each call builds its own client, which lets a test change trust or timeout for
    // one check alone.
    UpdateChecker Checker(HttpClientOptions options) const {
        return UpdateChecker(TrustStoreFor(signer_), "1.2.3", "linux-x64",
                             {.BaseAddress = server_.BaseAddress(),
                              .UserAgent = "Velmaro/1.2.3",
                              .Client = std::make_shared<const HttpClient>(std::move(options))});
    }
    UpdateChecker Checker() const { return Checker(server_.ClientOptions()); }

    TestSigner signer_;
    LocalHttpsServer server_;
};

struct AnswerCase {
    std::string Name;
    Route Answer;
    UpdateCheckStatus Status;
    std::optional<std::string> Detail;  // nothing: no detail
    bool DetailIsPrefix = false;
};

TEST_F(UpdateCheckerHttpsTest, TurnsEveryAnswerIntoAResult) {
    const std::string good = AnswerWith(SignEnvelope(signer_, NewerManifest()));
    Envelope tampered = SignEnvelope(signer_, NewerManifest());
    // A real signature by the trusted key, but over "{}": the key lookup succeeds and only the
    // signature check can fail.
    tampered.Sig = SignEnvelope(signer_, "{}").Sig;
    // The test server itself: reachable, but not the release host.
    const std::string foreign = server_.BaseAddress() + "indir/files/setup.run";
    using S = UpdateCheckStatus;
    // The 500 carries a good signed body and must still end as Network, so the status code is
    // judged before the body.
    const std::vector<AnswerCase> cases = {
        {"newer signed release", {.Body = good}, S::Available, std::nullopt},
        {"not found", {.Status = 404}, S::NoRelease, std::nullopt},
        {"server error", {.Status = 500, .Body = good}, S::Network, "HTTP 500"},
        {"redirect is not followed",
         {.Status = 302, .Headers = {{"Location", server_.BaseAddress() + "elsewhere"}}},
         S::Network,
         "HTTP 302"},
        {"body null", {.Body = "null"}, S::Invalid, "no envelope"},
        {"no update member", {.Body = "{\"other\":1}"}, S::Invalid, "no envelope"},
        {"update null", {.Body = "{\"update\":null}"}, S::Invalid, "no envelope"},
        {"malformed JSON", {.Body = "{\"update\":"}, S::Invalid, "geçersiz JSON", true},
        {"version as a string", {.Body = "{\"update\":{\"v\":\"1\"}}"}, S::Invalid, "geçersiz JSON", true},
        {"body is an array", {.Body = "[]"}, S::Invalid, "geçersiz JSON", true},
        {"bad signature", {.Body = AnswerWith(tampered)}, S::Invalid, "envelope: Signature"},
        {"installer outside the allow-list",
         {.Body = AnswerWith(SignEnvelope(signer_, NewerManifest(foreign)))},
         S::ForeignUrl,
         foreign},
    };
    // The redirect target would serve a valid release, so a client that followed it would report
    // Available instead of "HTTP 302".
    server_.SetRoute("/elsewhere", {.Body = good});
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.Name);
        server_.SetRoute(kCheckPath, c.Answer);
        const UpdateCheckResult result = Checker().CheckAsync();
        EXPECT_EQ(result.Status, c.Status) << result.ToString();
        if (c.DetailIsPrefix) {
            // rfind with start 0 matches only at the beginning, which makes this a starts-with
            // test. A missing detail becomes "" and fails the comparison instead of being
            // dereferenced.
            EXPECT_EQ(result.Detail.value_or("").rfind(*c.Detail, 0), 0u) << result.ToString();
        } else {
            EXPECT_EQ(result.Detail, c.Detail);
        }
    }
    // The log covers all cases together, so one followed redirect would show up here as
    // "/elsewhere". The count below also rules out a second try after a failed answer.
    for (const testing::LoggedRequest& request : server_.Requests()) {
        EXPECT_EQ(request.Path, kCheckPath);
        EXPECT_EQ(request.UserAgent, "Velmaro/1.2.3");
        EXPECT_EQ(request.Accept, "application/json");
    }
    EXPECT_EQ(server_.Requests().size(), cases.size());
}

TEST_F(UpdateCheckerHttpsTest, UntrustedCertificateIsANetworkFailure) {
    server_.SetRoute(kCheckPath, {.Body = AnswerWith(SignEnvelope(signer_, NewerManifest()))});
    HttpClientOptions systemTrust = server_.ClientOptions();
    // Without the CA file the client does not trust the test server's certificate. The handshake
    // then fails before a request is sent, which is why the log must stay empty.
    systemTrust.CaFile.clear();
    const UpdateCheckResult result = Checker(systemTrust).CheckAsync();
    EXPECT_EQ(result.Status, UpdateCheckStatus::Network) << result.ToString();
    EXPECT_TRUE(server_.Requests().empty());
}

TEST(UpdateCheckerNetworkTest, RefusedConnectionIsANetworkFailure) {
    const TestSigner signer;
    // Nothing listens on port 1 of the loopback interface.
    const UpdateChecker checker(
        TrustStoreFor(signer), "1.2.3", "linux-x64",
        {.BaseAddress = "https://127.0.0.1:1/", .Client = std::make_shared<const HttpClient>(HttpClientOptions{})});
    const UpdateCheckResult result = checker.CheckAsync();
    EXPECT_EQ(result.Status, UpdateCheckStatus::Network);
    EXPECT_TRUE(result.Detail.has_value() && !result.Detail->empty());
    EXPECT_FALSE(result.Manifest.has_value());
}

TEST_F(UpdateCheckerHttpsTest, StalledAnswerEndsAsTimeout) {
    server_.SetRoute(kCheckPath,
                     {.Body = AnswerWith(SignEnvelope(signer_, NewerManifest())), .SendBytes = 5, .Stall = true});
    // The body would be valid if it arrived whole, so only the time limit can end this check. It
    // comes back as a Network result, not as an exception.
    HttpClientOptions impatient = server_.ClientOptions();
    impatient.Timeout = std::chrono::milliseconds(1500);
    const UpdateCheckResult result = Checker(impatient).CheckAsync();
    EXPECT_EQ(result.Status, UpdateCheckStatus::Network);
    ASSERT_TRUE(result.Detail.has_value());
    EXPECT_EQ(result.Detail->rfind("timeout: ", 0), 0u) << *result.Detail;
}

TEST_F(UpdateCheckerHttpsTest, CallerStopEndsTheCheckAsCancelled) {
    server_.SetRoute(kCheckPath, {.Body = "{}", .SendBytes = 1, .Stall = true});
    std::stop_source stop;
    // Stopping before the call keeps the test free of timing, and the stalled route cannot
    // complete an answer first. Cancellation leaves as an exception, so a caller cannot mistake it
    // for a check result.
    stop.request_stop();
    EXPECT_THROW(Checker().CheckAsync(stop.get_token()), OperationCancelledError);
}

}  // namespace
}  // namespace velmaro::updates
