/*
 * Checks the decisions of UpdateChecker that need no network: which addresses and digests it
 * accepts, how it builds the request address, and how Evaluate turns a signed envelope into a
 * result. Small helpers build manifest JSON from raw pieces, SignEnvelope signs it, and a checker
 * that trusts the same signer judges it. Evaluate refuses a bad envelope before it reads the
 * manifest, then applies the manifest rules in a fixed order, so many cases break two rules at
 * once to show which one wins. Parsing of the response and the texts shown to the operator are
 * covered at the end.
 */
#include "updates/UpdateChecker.h"

#include "updates/SignedEnvelopes.h"
#include "updates/TestSigner.h"
#include "updates/UpdateResponse.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velmaro::updates {
namespace {

using testing::SignEnvelope;
using testing::TestSigner;
using testing::TrustStoreFor;

// Only the form of this digest matters here, since no test in this group hashes a file. Bad
// digests are cut from it: substr(1) leaves 63 digits.
const std::string kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// The name goes in unescaped, so a case can add a query, a backslash or ".." to an otherwise
// allowed address.
std::string FileUrl(const std::string& name) {
    return "https://" + UpdateChecker::ReleaseHost() + "/indir/files/" + name;
}

TEST(UpdateCheckerTest, AllowsOnlyPlainAddressesOnTheReleaseHost) {
    const std::string host = UpdateChecker::ReleaseHost();
    struct Case {
        std::string Url;
        bool Allowed;
    };
    const std::vector<Case> cases = {
        {FileUrl("Kurulum-1.2.3_x64.run"), true},
        {FileUrl("sub/setup.run"), true},
        {FileUrl("with space.run"), true},  // refused later by the file-name rule
        {FileUrl("setup.run?x=1"), false},
        {FileUrl("setup.run#top"), false},
        {"https://" + host + ":8443/indir/files/setup.run", false},
        {"https://" + host + ":443/indir/files/setup.run", false},
        {"http://" + host + "/indir/files/setup.run", false},
        {"https://user@" + host + "/indir/files/setup.run", false},
        {"https://" + host + ".evil.test/indir/files/setup.run", false},
        {"https://evil.test/indir/files/setup.run", false},
        {"https://" + host + "/indir/other/setup.run", false},
        {"https://" + host + "/indir/files", false},
        {FileUrl("a%2Fb.run"), false},
        {FileUrl("..\\setup.run"), false},
        {FileUrl("../../etc/passwd"), false},
        {FileUrl("a\\b.run"), false},
        {"HTTPS://" + host + "/indir/files/setup.run", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Url);
        EXPECT_EQ(UpdateChecker::IsAllowedUrl(c.Url), c.Allowed);
    }
}

TEST(UpdateCheckerTest, Sha256HexIsExactly64HexDigits) {
    EXPECT_TRUE(UpdateChecker::IsSha256Hex(kDigest));
    std::string upper = kDigest;
    for (char& c : upper) {
        // Upper and lower case ASCII letters lie 32 apart, so 'a' (97) becomes 'A' (65). Digits
        // stay as they are.
        c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 32 : c);
    }
    EXPECT_TRUE(UpdateChecker::IsSha256Hex(upper));
    EXPECT_FALSE(UpdateChecker::IsSha256Hex(kDigest.substr(1)));
    EXPECT_FALSE(UpdateChecker::IsSha256Hex(kDigest + "0"));
    // Replacing the first digit with "g" keeps the length at 64, so only the check of the digits
    // themselves can refuse it.
    EXPECT_FALSE(UpdateChecker::IsSha256Hex("g" + kDigest.substr(1)));
    EXPECT_FALSE(UpdateChecker::IsSha256Hex(""));
}

TEST(UpdateCheckerTest, BaseAddressMustBeHttpsUnlessLoopback) {
    const TestSigner signer;
    for (const std::string ok : {"https://api.example.test/", "http://127.0.0.1:8080/", "http://localhost/",
                                 "http://127.5.0.1/", "http://[::1]:9/", "http://127.1:8080/"}) {
        SCOPED_TRACE(ok);
        EXPECT_NO_THROW(UpdateChecker(TrustStoreFor(signer), "1.0.0", "linux-x64", {.BaseAddress = ok}));
    }
    for (const std::string bad : {"http://example.test/", "ftp://127.0.0.1/", "not a url", "/v1/",
                                  "http://127.0.0.1.evil.test/", "http://128.0.0.1/"}) {
        SCOPED_TRACE(bad);
        // EXPECT_THROW would check only the type; catching the error here lets the message be
        // compared too.
        try {
            UpdateChecker(TrustStoreFor(signer), "1.0.0", "linux-x64", {.BaseAddress = bad});
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentError& error) {
            EXPECT_STREQ(error.what(), "update API must use HTTPS");
        }
    }
    // The default base address has to pass the same rule, or a checker built without options would
    // throw.
    EXPECT_NO_THROW(UpdateChecker(TrustStoreFor(signer), "1.0.0", "linux-x64"));
}

TEST(UpdateCheckerTest, RequestAddressEscapesTheChannel) {
    const TestSigner signer;
    const UpdateChecker stable(TrustStoreFor(signer), "1.0.0", "linux-x64", {.BaseAddress = "https://h.test/api/"});
    EXPECT_EQ(stable.RequestUrl(), "https://h.test/api/v1/updates/stable");
    // The slash becomes %2F, so the channel stays one path segment and cannot reach another path.
    // The two UTF-8 bytes C3 A7 are escaped one by one, while "~" is an unreserved character and
    // stays.
    const UpdateChecker odd(TrustStoreFor(signer), "1.0.0", "linux-x64",
                            {.BaseAddress = "https://h.test/", .Channel = "beta 2/\xC3\xA7~"});
    EXPECT_EQ(odd.RequestUrl(), "https://h.test/v1/updates/beta%202%2F%C3%A7~");
}

// files is pasted in as raw JSON, so a case can pass "null" or a list with a null entry as easily
// as a proper list.
std::string Manifest(const std::string& version, const std::string& files, const std::string& channel = "stable") {
    return R"({"channel":")" + channel + R"(","version":")" + version +
           R"(","published_at":1765000000,"iat":1765000001,"notes_tr":"Yenilikler","notes_en":"News","files":)" +
           files + "}";
}

// size is raw JSON as well: "1000" gives a number, while a text that brings its own quotes gives a
// JSON string and breaks the expected type.
std::string File(const std::string& platform, const std::string& url, const std::string& size = "1000",
                 const std::string& digest = kDigest) {
    return R"({"platform":")" + platform + R"(","url":")" + url + R"(","size":)" + size + R"(,"sha256":")" + digest +
           R"("})";
}

// HasManifest tells whether the payload could be read as a manifest. FileUrl is set as soon as an
// entry was chosen for the platform, even when that entry is then refused.
struct EvaluateCase {
    std::string Name;
    std::string Payload;
    UpdateCheckStatus Status;
    std::optional<std::string> Detail;
    bool HasManifest;
    std::optional<std::string> FileUrl;
};

TEST(UpdateCheckerTest, EvaluatesTheManifestRulesInOrder) {
    const std::string good = FileUrl("setup-2.0.0.run");
    const std::string foreign = "https://evil.test/indir/files/setup.run";
    using S = UpdateCheckStatus;
    // The pairs of faults fix the order. A wrong channel or version is Invalid even with an empty
    // file list, so both come before the search for a file. 1.2.3-rc.1 is older than 1.2.3 and
    // gives UpToDate with no files at all. A foreign address with size 0 gives ForeignUrl, so the
    // address is judged before size and digest. Channel and platform are compared with case, and
    // of two linux-x64 entries the first decides.
    const std::vector<EvaluateCase> cases = {
        {"newer with a file", Manifest("2.0.0", "[" + File("linux-x64", good) + "]"), S::Available, std::nullopt, true,
         good},
        {"same version", Manifest("1.2.3", "[" + File("linux-x64", good) + "]"), S::UpToDate, std::nullopt, true,
         std::nullopt},
        {"older version", Manifest("1.2.3-rc.1", "[]"), S::UpToDate, std::nullopt, true, std::nullopt},
        {"files null", Manifest("2.0.0", "null"), S::NoFileForPlatform, "linux-x64", true, std::nullopt},
        {"files absent", R"({"channel":"stable","version":"2.0.0"})", S::NoFileForPlatform, "linux-x64", true,
         std::nullopt},
        {"null entry passed over", Manifest("2.0.0", "[null," + File("linux-x64", good) + "]"), S::Available,
         std::nullopt, true, good},
        {"platform in capitals", Manifest("2.0.0", "[" + File("LINUX-X64", good) + "]"), S::NoFileForPlatform,
         "linux-x64", true, std::nullopt},
        {"first matching entry wins",
         Manifest("2.0.0", "[" + File("win-x64", foreign) + "," + File("linux-x64", good) + "," +
                               File("linux-x64", foreign) + "]"),
         S::Available, std::nullopt, true, good},
        {"channel in capitals", Manifest("2.0.0", "[]", "Stable"), S::Invalid, "channel Stable", true, std::nullopt},
        {"bad version", Manifest("2.x", "[]"), S::Invalid, "bad version 2.x", true, std::nullopt},
        {"foreign address", Manifest("2.0.0", "[" + File("linux-x64", foreign) + "]"), S::ForeignUrl, foreign, true,
         foreign},
        {"foreign address before size", Manifest("2.0.0", "[" + File("linux-x64", foreign, "0") + "]"), S::ForeignUrl,
         foreign, true, foreign},
        {"size 0", Manifest("2.0.0", "[" + File("linux-x64", good, "0") + "]"), S::Invalid, "missing size/sha256", true,
         good},
        {"63-digit digest", Manifest("2.0.0", "[" + File("linux-x64", good, "10", kDigest.substr(1)) + "]"), S::Invalid,
         "missing size/sha256", true, good},
        {"size as a string", Manifest("2.0.0", "[" + File("linux-x64", good, "\"10\"") + "]"), S::Invalid, std::nullopt,
         false, std::nullopt},
        {"payload null", "null", S::Invalid, "envelope: Json (null payload)", false, std::nullopt},
    };
    const TestSigner signer;
    const UpdateChecker checker(TrustStoreFor(signer), "1.2.3", "linux-x64", {.BaseAddress = "https://h.test/"});
    for (const EvaluateCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each payload is signed with the trusted key, so the envelope passes and the payload
        // alone decides the result.
        const UpdateCheckResult result = checker.Evaluate(SignEnvelope(signer, c.Payload));
        EXPECT_EQ(result.Status, c.Status) << result.ToString();
        // An Invalid case without an expected detail, here the size given as a string, leaves the
        // detail text open. For the other statuses a missing detail must really be missing.
        if (c.Detail) {
            EXPECT_EQ(result.Detail, c.Detail);
        } else if (c.Status != S::Invalid) {
            EXPECT_EQ(result.Detail, std::nullopt);
        }
        EXPECT_EQ(result.Manifest.has_value(), c.HasManifest);
        EXPECT_EQ(result.File ? std::optional<std::string>(result.File->Url) : std::nullopt, c.FileUrl);
        EXPECT_EQ(result.IsAvailable(), c.Status == S::Available);
    }
}

TEST(UpdateCheckerTest, RefusesEnvelopesBeforeOpeningThem) {
    const TestSigner signer;
    const UpdateChecker checker(TrustStoreFor(signer), "1.2.3", "linux-x64", {.BaseAddress = "https://h.test/"});
    const std::string payload = Manifest("2.0.0", "[" + File("linux-x64", FileUrl("a.run")) + "]");
    struct Case {
        std::string Name;
        std::function<void(Envelope&)> Change;
        std::string Detail;
    };
    // Each change breaks one property of an otherwise good envelope. In the "cert present" case
    // the copy is made before Cert is assigned, so the nested envelope has no cert itself. In
    // "signed by another key" the Kid still names the trusted key, so the lookup succeeds and the
    // signature check has to catch it.
    const std::vector<Case> cases = {
        {"cert present", [&](Envelope& e) { e.Cert = std::make_shared<const Envelope>(e); },
         "update envelope must not carry a cert"},
        {"alg in lower case", [](Envelope& e) { e.Alg = "ed25519"; }, "update envelope must be Ed25519"},
        {"unknown kid", [](Envelope& e) { e.Kid = "other"; }, "unknown release key other"},
        {"signed by another key", [&](Envelope& e) { e.Sig = SignEnvelope(TestSigner(), payload).Sig; },
         "envelope: Signature"},
        {"other type", [](Envelope& e) { e.Typ = "other"; }, "envelope: Type (expected update, got other)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Signed afresh for each case, because Change edits the envelope in place.
        Envelope envelope = SignEnvelope(signer, payload);
        c.Change(envelope);
        const UpdateCheckResult result = checker.Evaluate(envelope);
        // Comparing the whole result also proves that neither a manifest nor a file from a refused
        // envelope reaches the caller.
        EXPECT_EQ(result, (UpdateCheckResult{UpdateCheckStatus::Invalid, std::nullopt, std::nullopt, c.Detail}));
    }
}

TEST(UpdateResponseTest, ReadsTheEnvelopeOrNothing) {
    struct Case {
        std::string Json;
        std::optional<std::string> Kid;  // nothing: no envelope
    };
    // An absent member and a null one both mean no envelope. Names are matched with case, so
    // "Update" is simply another member, and unknown members are ignored.
    const std::vector<Case> cases = {
        {"null", std::nullopt},
        {"{}", std::nullopt},
        {R"({"update":null})", std::nullopt},
        {R"({"Update":{"kid":"k"}})", std::nullopt},
        {R"({"update":{"kid":"k"},"other":[1]})", "k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Json);
        const UpdateResponse response = UpdateResponse::FromJson(json::Parse(c.Json));
        EXPECT_EQ(response.Update ? std::optional<std::string>(response.Update->Kid) : std::nullopt, c.Kid);
    }
    // Null is the one wrong shape that is tolerated. An array, a string or a number where an
    // object belongs throws InvalidDataError.
    for (const char* bad : {"[]", "\"update\"", R"({"update":5})", R"({"update":[]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(UpdateResponse::FromJson(json::Parse(bad)), InvalidDataError);
    }
}

TEST(UpdateCheckerTest, ResultTextNamesMembersInOrder) {
    const UpdateCheckResult result{UpdateCheckStatus::NoFileForPlatform, UpdateManifest{.Version = "2.0.0"},
                                   std::nullopt, "linux-x64"};
    // An empty File prints as nothing between "= " and the comma, the manifest prints as its
    // version only, and the bool is written "False".
    EXPECT_EQ(result.ToString(),
              "UpdateCheckResult { Status = NoFileForPlatform, Manifest = UpdateManifest 2.0.0, File = , "
              "Detail = linux-x64, IsAvailable = False }");
}

TEST(UpdateCheckerTest, OperatorMessagesFollowTheStatus) {
    using S = UpdateCheckStatus;
    // Invalid and ForeignUrl share one text, so the operator learns that nothing was downloaded;
    // the exact cause stays in Detail.
    const std::string notVerified = "Güncelleme bilgisi doğrulanamadı; güvenliğiniz için hiçbir şey indirilmedi. "
                                    "Biraz sonra yeniden deneyin, sürerse bize yazın.";
    const std::vector<std::pair<S, std::optional<std::string>>> cases = {
        {S::UpToDate, "Velmaro güncel (sürüm 1.2.3)."},
        {S::NoRelease, "Velmaro güncel (sürüm 1.2.3)."},
        {S::Network,
         "Güncelleme sunucusuna şu an ulaşılamadı. İnternet bağlantınız gelince kendiliğinden yeniden denenecek."},
        {S::Invalid, notVerified},
        {S::ForeignUrl, notVerified},
        {S::NoFileForPlatform, "Velmaro 2.0.0 yayımlandı; bu bilgisayar için paketi çok yakında hazır olacak."},
        {S::Available, std::nullopt},
    };
    for (const auto& [status, message] : cases) {
        SCOPED_TRACE(std::string(NameOf(status)));
        // Every status gets the same manifest, so the text depends on the status alone. Two
        // versions are in play: 1.2.3 is the argument and appears in the up-to-date text, 2.0.0
        // comes from the manifest and appears when the package for this platform is still to come.
        const UpdateCheckResult result{status, UpdateManifest{.Version = "2.0.0"}, std::nullopt, std::nullopt};
        EXPECT_EQ(result.Message("1.2.3"), message);
    }
}

}  // namespace
}  // namespace velmaro::updates
