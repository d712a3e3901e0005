// The update service against the local HTTPS server of the update tests: a
// signed answer names a release whose installer the server also serves. The
// installer is a stand-in that writes down how it was started.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/SettingsFixture.h"
#include "app/common/Log.h"
#include "app/services/UpdateService.h"
#include "base/Json.h"
#include "platform/Digest.h"
#include "updates/LocalHttpsServer.h"
#include "updates/SignedEnvelopes.h"
#include "updates/UpdateChecker.h"

namespace velmaro::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kCheckPath = "/v1/updates/stable";
// The script records its arguments on the first line and its working directory on the second. The
// output name is relative, so the file lands in whatever folder the installer was started in.
const std::string kInstaller = "#!/bin/sh\necho \"$@\" > kurulum.txt\npwd >> kurulum.txt\n";

// Polls every 20 ms for up to 20 seconds and returns as soon as the condition holds. The condition
// is tried before the clock is read, so one that is already true costs no wait, and the steady
// clock keeps the limit independent of changes to the system time.
template <typename Condition>
bool Eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Gives each test a server that offers release 2.0.0, a signer whose key the service trusts, and
// the environment variable that points the service at that server. Tests change the offer with
// Answer or SetRoute and build the service with Service. The service's callbacks capture the
// fixture, so a service must not outlive it; the tests keep theirs in a local variable.
class UpdateServiceTest : public ::testing::Test {
protected:
    UpdateServiceTest() {
        server_.SetRoute("/indir/files/kurulum.run", {.Body = kInstaller});
        Answer("2.0.0");
        Log::Open(dir_ / "log.txt");
    }
    // The log file lies in dir_, and members are destroyed after this body, so the log is closed
    // before its folder goes.
    ~UpdateServiceTest() override { Log::Close(); }

    // Publishes a signed manifest in place of the previous answer. Size and hash are computed from
    // body, but the installer route is left alone, so a different body would announce a file that
    // the server does not deliver. The platform has to match the one set in Service for the
    // release to apply.
    void Answer(const std::string& version, const std::string& body = kInstaller) {
        const std::string manifest = R"({"channel":"stable","version":")" + version +
                                     R"(","files":[{"platform":"linux-x64","url":")" +
                                     server_.ReleaseUrl("kurulum.run") + R"(","size":)" + std::to_string(body.size()) +
                                     R"(,"sha256":")" + platform::Digest::Sha256Hex(std::string_view(body)) + R"("}]})";
        json::Value answer{json::Object{}};
        answer.Add("update", velmaro::testing::SignEnvelope(signer_, manifest).ToJson());
        server_.SetRoute(kCheckPath, {.Body = json::Write(answer)});
    }

    // The running version is 1.2.3, so the default 2.0.0 counts as newer and an answer of 1.2.3 as
    // up to date. The flag decides whether a check that nobody asked for by hand also downloads.
    std::unique_ptr<UpdateService> Service(bool autoDownload) {
        UpdateService::Options options;
        options.TrustStore = [this] { return velmaro::testing::TrustStoreFor(signer_); };
        options.CheckClient = std::make_shared<const updates::HttpClient>(server_.ClientOptions());
        options.DownloadClient = options.CheckClient;
        options.CurrentVersion = "1.2.3";
        options.Platform = "linux-x64";
        options.UpdateFolder = Folder();
        options.AutoDownload = [autoDownload] { return autoDownload; };
        // A short delay lets the background test see its first check almost at once.
        options.InitialDelay = 10ms;
        auto service = std::make_unique<UpdateService>(options);
        service->Changed = [this] { ++changes_; };
        return service;
    }

    fs::path Folder() const { return dir_ / "guncelleme"; }
    // Counts requests for the check path and leaves out installer downloads; each comparison adds
    // 0 or 1.
    std::size_t Checks() const {
        std::size_t n = 0;
        for (const auto& request : server_.Requests())
            n += request.Path == kCheckPath;
        return n;
    }

    velmaro::testing::TempDir dir_;
    velmaro::testing::TestSigner signer_;
    velmaro::testing::LocalHttpsServer server_;
    // Declared after server_ because its value is the server's address, and members are
    // initialised in declaration order.
    app::testing::ScopedEnv api_{"VELMARO_API_URL", server_.BaseAddress()};
    // Atomic, since the callback may run on the background thread while a test reads the count.
    std::atomic<int> changes_{0};
};

TEST_F(UpdateServiceTest, ABackgroundCheckWithoutAutomaticDownloadOnlyAnnouncesTheRelease) {
    auto service = Service(false);
    service->StartBackground();
    service->StartBackground();
    ASSERT_TRUE(Eventually([&] { return service->StatusText().has_value(); }));
    EXPECT_EQ(*service->StatusText(), "Velmaro 2.0.0 yayımlandı.");
    EXPECT_EQ(service->Phase(), UpdatePhase::Available);
    ASSERT_TRUE(service->Release());
    EXPECT_EQ(service->Release()->Version, "2.0.0");
    EXPECT_TRUE(service->LastCheck());
    EXPECT_EQ(Checks(), 1u);  // one schedule, however often it is started
    EXPECT_FALSE(fs::exists(Folder() / "kurulum.run"));
}

TEST_F(UpdateServiceTest, AManualCheckDownloadsAndTheVerifiedInstallerIsStartedDirectly) {
    auto service = Service(false);
    const std::string ready = "Velmaro 2.0.0 hazır — \"Yeniden başlat ve güncelle\" ile kurabilirsiniz.";
    // Automatic download is off here, yet the manual check goes on to fetch the installer.
    EXPECT_EQ(service->CheckAsync(true), ready);
    EXPECT_EQ(service->Phase(), UpdatePhase::Ready);
    ASSERT_EQ(service->ReadyPath(), Folder() / "kurulum.run");

    // The same release again changes nothing; an up-to-date answer keeps it ready.
    EXPECT_EQ(service->CheckAsync(true), ready);
    Answer("1.2.3");
    EXPECT_EQ(service->CheckAsync(true), "Velmaro güncel (sürüm 1.2.3).");
    EXPECT_EQ(service->Phase(), UpdatePhase::Ready);

    // No value means that the installer was started; otherwise the call returns the message to
    // show.
    EXPECT_EQ(service->PrepareAndLaunchAsync(), std::nullopt);
    // What started is the checked copy held in memory: the file on disk was
    // never made runnable.
    EXPECT_EQ(fs::status(Folder() / "kurulum.run").permissions() & fs::perms::owner_exec, fs::perms::none);
    // The installer writes its two lines one after the other.
    ASSERT_TRUE(
        Eventually([&] { return std::ranges::count(app::testing::ReadFile(Folder() / "kurulum.txt"), '\n') == 2; }));
    // The second line shows that the installer ran inside the update folder. canonical resolves
    // links in the temporary path before the comparison.
    EXPECT_EQ(app::testing::ReadFile(Folder() / "kurulum.txt"),
              "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS\n" + fs::canonical(Folder()).string() +
                  "\n");
}

TEST_F(UpdateServiceTest, AnInstallerChangedAfterTheDownloadIsNeverStarted) {
    auto service = Service(true);
    ASSERT_EQ(service->Phase(), UpdatePhase::Idle);
    // This check is not manual; it downloads because the service was built with automatic download
    // on.
    service->CheckAsync(false);
    ASSERT_EQ(service->Phase(), UpdatePhase::Ready);
    std::string bytes = app::testing::ReadFile(Folder() / "kurulum.run");
    // Flipping one bit keeps the size, so just the hash can tell the difference. The byte is the
    // last "t" of the script and becomes "u", which alters the second output name alone: had the
    // script run, its first line would still have made kurulum.txt, which the check below looks
    // for.
    bytes[bytes.size() - 2] ^= 1;
    app::testing::WriteFile(Folder() / "kurulum.run", bytes);
    const int before = changes_.load();

    EXPECT_EQ(service->PrepareAndLaunchAsync(),
              "İndirilen güncelleme dosyası bozulmuş görünüyor; silindi ve yeniden indirilecek.");
    EXPECT_EQ(service->Phase(), UpdatePhase::Available);
    EXPECT_FALSE(service->ReadyPath());
    EXPECT_FALSE(fs::exists(Folder() / "kurulum.run"));
    EXPECT_FALSE(fs::exists(Folder() / "kurulum.txt"));
    // Dropping the damaged file is announced to listeners exactly once.
    EXPECT_EQ(changes_.load(), before + 1);
    EXPECT_EQ(service->PrepareAndLaunchAsync(), "Güncelleme henüz hazır değil.");
}

TEST_F(UpdateServiceTest, AFailedDownloadLeavesTheReleaseToFetchLater) {
    server_.SetRoute("/indir/files/kurulum.run", {.Status = 404});
    auto service = Service(false);
    const std::string message = service->CheckAsync(true);
    EXPECT_TRUE(message.starts_with("Velmaro 2.0.0 indirilemedi (")) << message;
    EXPECT_TRUE(message.ends_with("). Bir sonraki denetimde yeniden denenecek.")) << message;
    EXPECT_EQ(message.find(".)"), std::string::npos) << message;  // the error's own full stop is dropped
    EXPECT_EQ(service->Phase(), UpdatePhase::Available);
    EXPECT_TRUE(fs::is_empty(Folder()) || !fs::exists(Folder()));

    server_.SetRoute("/indir/files/kurulum.run", {.Body = kInstaller});
    // The release found by the failed attempt is still known, so the test can download without
    // calling CheckAsync again.
    EXPECT_NE(service->DownloadAsync().find("hazır"), std::string::npos);
    EXPECT_EQ(service->Phase(), UpdatePhase::Ready);
}

TEST_F(UpdateServiceTest, TheApiAddressComesFromTheEnvironmentWhenItIsAnAddress) {
    // An address gains a closing slash if it lacks one and keeps the one it has. Text that is no
    // address, or an empty value, gives the built-in address.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://guncel.example/api", "https://guncel.example/api/"},
        {"https://guncel.example/", "https://guncel.example/"},
        {"adres değil", updates::UpdateChecker::DefaultBaseAddress()},
        {"", updates::UpdateChecker::DefaultBaseAddress()},
    };
    for (const auto& [value, expected] : cases) {
        app::testing::ScopedEnv api("VELMARO_API_URL", value);
        EXPECT_EQ(UpdateService::BaseAddress(), expected) << value;
    }
    // Plain http away from this computer is refused before anything is asked.
    app::testing::ScopedEnv api("VELMARO_API_URL", "http://example.test");
    // The variable set just above stays in force to the end of the test, so this service works
    // with the refused address and reports it with the ordinary message for an unreachable server.
    auto service = Service(false);
    EXPECT_EQ(service->CheckAsync(true),
              "Güncelleme sunucusuna şu an ulaşılamadı. İnternet bağlantınız gelince kendiliğinden yeniden "
              "denenecek.");
    EXPECT_EQ(Checks(), 0u);
}

}  // namespace
}  // namespace velmaro::app
