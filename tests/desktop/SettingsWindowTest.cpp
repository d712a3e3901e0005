/*
 * Exercises the settings window section by section: packages, LAN numbering and its key, the mover
 * service and the update check. Each test fills a SettingsSources from a temporary folder, opens a
 * window at a named section and finds widgets by their object names. It then compares labels with
 * the settings in memory and the files on disk. The sources point at objects the test owns, so
 * these must outlive the window. Answers of the mover and the release server arrive through the
 * event loop, and those tests wait for them. A fake systemctl, a local HTTPS server and a LAN node
 * that is not started take the place of the real services.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <sstream>

#include "app/common/Fmt.h"
#include "app/common/Log.h"
#include "app/services/AppSettings.h"
#include "app/services/LanKey.h"
#include "app/services/LanService.h"
#include "app/services/UpdateService.h"
#include "app/views/SettingsWindow.h"
#include "archive/MoverService.h"
#include "base/Json.h"
#include "core/specs/SpecDb.h"
#include "desktop/DesktopFixture.h"
#include "network/FileJobNumberStore.h"
#include "platform/Digest.h"
#include "support/FakeSystemctl.h"
#include "support/TempDir.h"
#include "updates/LocalHttpsServer.h"
#include "updates/SignedEnvelopes.h"

namespace velmaro::ui {
namespace {

// Reads the file as raw bytes, line ends included. A file that cannot be opened gives an empty
// string and no error.
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A settings window over a data folder of its own.
class SettingsWindowTest : public testing::DesktopTest {
protected:
    // The catalogue is loaded from the specs and the data folder, so both members must be declared
    // before it. The folder is still empty here, which leaves the catalogue with its built-in
    // packages.
    SettingsWindowTest()
        : specs_(std::make_shared<const SpecDb>(SpecDb::LoadEmbedded())),
          packages_(app::PackageCatalog::Load(specs_, data_.Path())) {}

    SettingsSources Sources() {
        SettingsSources sources;
        // Settings and packages are handed over as pointers to the fixture's members, so a test
        // can read there what the window changed.
        sources.Settings = &settings_;
        sources.Packages = &packages_;
        sources.Specs = specs_;
        sources.DataFolder = data_.Path();
        // Just a path at this point: no such file exists until a test writes it.
        sources.MoverProgram = data_ / "velmaro-mostrel";
        return sources;
    }

    // The row of the package with that name.
    QWidget* RowOf(SettingsWindow& window, const QString& name) {
        // The rows share one object name, so the label with the package's name tells them apart;
        // null when no row has it.
        for (QWidget* row : window.findChildren<QWidget*>("PackageRow")) {
            for (QLabel* label : row->findChildren<QLabel*>()) {
                if (label->text() == name) return row;
            }
        }
        return nullptr;
    }

    velmaro::testing::TempDir data_;
    app::AppSettings settings_;
    std::shared_ptr<const SpecDb> specs_;
    app::PackageCatalog packages_;
};

TEST_F(SettingsWindowTest, OpensAtTheNamedSectionOrAtPackages) {
    // Section names must match exactly: "güncellemeler" with a small letter opens Paketler, just
    // as an empty name does.
    const struct {
        QString asked;
        QString shown;
        const char* section;
    } cases[] = {{"Güncellemeler", "Güncellemeler", "UpdatesSection"},
                 {"İç ağ iş numarası", "İç ağ iş numarası", "LanSection"},
                 {"Mostrel hizmeti", "Mostrel hizmeti", "MoverSection"},
                 {"güncellemeler", "Paketler", "PackagesSection"},
                 {"", "Paketler", "PackagesSection"}};
    for (const auto& c : cases) {
        SettingsWindow window(Sources(), nullptr, c.asked);
        EXPECT_EQ(window.ShownSection(), c.shown) << c.asked.toStdString();
        // Looks for the section's widget as well, so that the name alone is not taken as proof
        // that the page was built.
        EXPECT_NE(window.findChild<QWidget*>(c.section), nullptr) << c.asked.toStdString();
        EXPECT_EQ(window.size(), QSize(1120, 720));
    }
}

TEST_F(SettingsWindowTest, APackageThatNoLongerFitsIsShownRedAndIsNotSaved) {
    SettingsWindow window(Sources(), nullptr);
    QWidget* row = RowOf(window, "8'li Schengen");
    ASSERT_NE(row, nullptr);
    auto* fit = row->findChild<QLabel*>("Fit");
    EXPECT_TRUE(fit->text().startsWith("8 hücre · boşluk ")) << fit->text().toStdString();
    EXPECT_TRUE(fit->text().contains(" · 90° döndürülmüş")) << fit->text().toStdString();
    // The eight cells fit only when turned by 90°, as the text above shows, so choosing the
    // unturned layout is enough to make the package too large.
    row->findChild<QComboBox*>("Rotate")->setCurrentIndex(1);  // "Düz (döndürme)"
    EXPECT_TRUE(fit->text().startsWith("Sığmıyor: ")) << fit->text().toStdString();
    auto* save = window.findChild<QPushButton*>("Save");
    // The button stays on for a package that does not fit. The refusal comes with the click: the
    // status names the package, no file is written and nothing counts as changed.
    EXPECT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(window.findChild<QLabel*>("Status")->text(), "Sığmayan paket kaydedilmez: 8'li Schengen");
    EXPECT_FALSE(std::filesystem::exists(data_ / "paketler.json"));
    EXPECT_FALSE(window.PackagesChanged());
}

TEST_F(SettingsWindowTest, AnEmptyGapIsTwoMillimetresAndASaveReloadsTheCatalogue) {
    SettingsWindow window(Sources(), nullptr);
    QWidget* row = RowOf(window, "Duvar 13×18");
    ASSERT_NE(row, nullptr);
    auto* gap = row->findChild<QLineEdit*>("Gap");
    // A 5 is typed before the field is emptied, so a value left over from the typing would show up
    // as 5 in the saved gap instead of 2.
    gap->selectAll();
    QTest::keyClicks(gap, "5");
    gap->selectAll();
    QTest::keyClick(gap, Qt::Key_Delete);
    ASSERT_TRUE(gap->text().isEmpty());
    QTest::mouseClick(window.findChild<QPushButton*>("Save"), Qt::LeftButton);
    const std::string saved = Slurp(data_ / "paketler.json");
    EXPECT_EQ(window.findChild<QLabel*>("Status")->text(),
              "Kaydedildi: " + QString::fromStdString((data_ / "paketler.json").string()));
    EXPECT_TRUE(window.PackagesChanged());
    // This is the fixture's own catalogue, so finding the new gap here shows that the window
    // reloaded it after writing the file.
    for (const app::PackageDef& package : packages_.Packages()) {
        if (package.Id == "duvar") {
            EXPECT_EQ(package.GapMm, 2);
        }
    }
    // With everything saved there is nothing left to save, so the button is off again.
    EXPECT_FALSE(window.findChild<QPushButton*>("Save")->isEnabled());
    EXPECT_FALSE(saved.empty());
}

TEST_F(SettingsWindowTest, ResetDeletesTheStudiosFileAndRebuildsTheSection) {
    // Writes the file first, so that its absence at the end proves the deletion.
    app::PackageCatalog::Save(packages_.Packages(), data_.Path());
    SettingsWindow window(Sources(), nullptr);
    QTest::mouseClick(window.findChild<QPushButton*>("Reset"), Qt::LeftButton);
    // Runs the event loop briefly, so that work the click has put off is done before the widgets
    // are looked up again.
    QTest::qWait(10);
    EXPECT_FALSE(std::filesystem::exists(data_ / "paketler.json"));
    EXPECT_TRUE(window.PackagesChanged());
    EXPECT_FALSE(window.findChild<QPushButton*>("Save")->isEnabled());
}

TEST_F(SettingsWindowTest, TheLanSwitchIsWrittenAtOnce) {
    SettingsWindow window(Sources(), nullptr, "İç ağ iş numarası");
    auto* share = window.findChild<QCheckBox*>("LanJobNumbers");
    ASSERT_TRUE(share->isChecked());
    // No save button follows: the click alone has to write the file.
    share->click();
    EXPECT_NE(Slurp(data_ / "ayarlar.json").find("\"lan_job_numbers\": false"), std::string::npos)
        << Slurp(data_ / "ayarlar.json");
}

TEST_F(SettingsWindowTest, TheStudioKeyIsHiddenCheckedSavedAndNeverLogged) {
    velmaro::testing::TempDir logs;
    // The log is opened before the window is built, so that whatever the window writes from the
    // start is caught.
    app::Log::Open(logs / "gunluk.txt");
    settings_.LanKey = "ZXNraS1hbmFodGFy";
    SettingsWindow window(Sources(), nullptr, "İç ağ iş numarası");
    auto* key = window.findChild<QLineEdit*>("LanKey");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(key->text(), "ZXNraS1hbmFodGFy");
    auto* save = window.findChild<QPushButton*>("SaveKey");
    // An empty text, characters outside base64, three characters where base64 comes in groups of
    // four, and a line break in the middle. Each one is refused and leaves the earlier key in
    // place.
    for (const char* bad : {"", "not base64!", "abc", "YWJj\nZA=="}) {
        key->setText(bad);
        QTest::mouseClick(save, Qt::LeftButton);
        EXPECT_TRUE(window.findChild<QLabel*>("LanKeyStatus")->text().startsWith("Anahtar kaydedilmedi")) << bad;
        EXPECT_EQ(settings_.LanKey, "ZXNraS1hbmFodGFy") << bad;
    }
    const std::string studioKey = "3q2+7wABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhs=";
    // Spaces around the key, as pasting can bring along, are cut off: the saved key equals the
    // text without them.
    key->setText(QString::fromStdString(" " + studioKey + " "));
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(settings_.LanKey, studioKey);
    EXPECT_NE(Slurp(data_ / "ayarlar.json").find(studioKey), std::string::npos);
    QTest::mouseClick(window.findChild<QPushButton*>("RevealKey"), Qt::LeftButton);
    EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
    // Closing the log first makes sure that its lines are in the file before it is read.
    app::Log::Close();
    EXPECT_EQ(Slurp(logs / "gunluk.txt").find(studioKey), std::string::npos);
}

// The text of the level badge the mover section shows.
QString MoverChipText(SettingsWindow& window) {
    return window.findChild<QWidget*>("MoverChip")->findChild<QLabel*>()->text();
}

// Waits until the mover section shows an answer, not a "…" line.
bool MoverAnswered(SettingsWindow& window) {
    // Both interim lines, "Durum okunuyor…" and "Uygulanıyor…", end in this sign. qWaitFor keeps
    // the event loop running so that the answer can arrive, and gives false after 20 seconds
    // without one.
    return QTest::qWaitFor([&] { return !window.findChild<QLabel*>("MoverState")->text().endsWith("…"); }, 20000);
}

TEST_F(SettingsWindowTest, WithoutTheMoverProgramTheInstallButtonIsOff) {
    // Has to exist before the windows, because they ask for the service's state as soon as they
    // open.
    velmaro::testing::FakeSystemctl systemctl;
    SettingsWindow window(Sources(), nullptr, "Mostrel hizmeti");
    EXPECT_FALSE(window.findChild<QPushButton*>("Install")->isEnabled());
    EXPECT_TRUE(window.findChild<QLabel*>("Program")->text().endsWith(
        " (bulunamadı — geliştirme derlemesinde Mostrel ayrı yayımlanır)"));
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // second window is built. It is not marked executable; that it exists is enough to turn the
    // button on.
    std::ofstream(data_ / "velmaro-mostrel") << "#!/bin/sh\n";
    SettingsWindow present(Sources(), nullptr, "Mostrel hizmeti");
    EXPECT_TRUE(present.findChild<QPushButton*>("Install")->isEnabled());
    // Both windows get their answers before the test ends, so no query is still running when they
    // and the fake are destroyed.
    EXPECT_TRUE(MoverAnswered(window));
    EXPECT_TRUE(MoverAnswered(present));
}

// The buttons act through the platform's service tools; the section shows
// each answer as its badge and state line, and the live status of the mover.
TEST_F(SettingsWindowTest, TheMoverSectionInstallsRemovesAndShowsTheState) {
    velmaro::testing::FakeSystemctl systemctl;
    SettingsSources sources = Sources();
    sources.MoverProgram = systemctl.Mover();
    archive::MoverStatus live;
    live.TargetOnline = true;
    live.QueuedJobs = 2;
    live.VerifiedJobs = 17;
    live.Pid = 4242;
    live.Policy = "doğrulanınca sil";
    // The status is captured by reference, so it has to be declared before the window and live
    // longer.
    sources.LiveMover = [&live] { return std::optional(live); };
    // Set before the window opens, since its first query must already find the service not
    // enabled.
    systemctl.Fail("is-enabled");
    SettingsWindow window(sources, nullptr, "Mostrel hizmeti");
    auto* state = window.findChild<QLabel*>("MoverState");
    // No events have run since the window was built, so the interim line must still be there.
    EXPECT_EQ(state->text(), "Durum okunuyor…");
    EXPECT_EQ(window.findChild<QLabel*>("Method")->text(), "Yöntem: systemd kullanıcı birimi (oturum açılışında)");
    ASSERT_TRUE(MoverAnswered(window));

    // The rows build on each other and must run in this order. The first has no button and
    // describes the state at opening. After Install the unit is enabled but not active, hence
    // "KURULU"; when nothing fails any more, a refresh turns this into "ÇALIŞIYOR"; Uninstall
    // leads back to the start.
    const struct {
        const char* button;
        const char* failing;  // the systemctl commands that fail meanwhile
        QString chip;
        QString state;
        bool unitFile;
    } steps[] = {
        {nullptr, "is-enabled", "KURULU DEĞİL", "kurulu değil — uygulama açıkken başlatılır", false},
        {"Install", "is-active", "KURULU", "systemd kullanıcı birimi · kurulu (oturum açılışında başlar)", true},
        {"RefreshMover", "", "ÇALIŞIYOR", "systemd kullanıcı birimi · çalışıyor", true},
        {"Uninstall", "is-enabled", "KURULU DEĞİL", "kurulu değil — uygulama açıkken başlatılır", false},
    };
    for (const auto& step : steps) {
        // Each call replaces the failures set before. The empty text of the refresh row means that
        // nothing fails, so is-active succeeds from then on.
        systemctl.Fail(step.failing);
        if (step.button) {
            QTest::mouseClick(window.findChild<QPushButton*>(step.button), Qt::LeftButton);
            // Refreshing only reads the state while the other buttons change it, and the interim
            // line says which. One side is a std::string so that the texts are compared, not the
            // pointers.
            EXPECT_EQ(state->text(),
                      QString(step.button == std::string("RefreshMover") ? "Durum okunuyor…" : "Uygulanıyor…"));
            ASSERT_TRUE(MoverAnswered(window)) << step.button;
        }
        EXPECT_EQ(MoverChipText(window), step.chip) << step.chip.toStdString();
        EXPECT_EQ(state->text(), step.state);
        // The unit file is checked on disk as well: there after Install, still there after the
        // refresh and gone after Uninstall.
        EXPECT_EQ(std::filesystem::exists(archive::MoverService::UnitPath()), step.unitFile) << step.chip.toStdString();
        // This line comes from LiveMover and not from systemctl, so it stays the same through all
        // the steps.
        EXPECT_EQ(window.findChild<QLabel*>("MoverLive")->text().toStdString(),
                  "Canlı: yellow · kuyrukta 2 iş · doğrulanan 17 · pid 4242 · politika doğrulanınca sil");
    }

    // Sources() sets no LiveMover, so this window has no live status to show and says so.
    SettingsWindow unlinked(Sources(), nullptr, "Mostrel hizmeti");
    ASSERT_TRUE(MoverAnswered(unlinked));
    EXPECT_EQ(unlinked.findChild<QLabel*>("MoverLive")->text(), "Uygulamaya bağlı Mostrel yok.");
}

TEST_F(SettingsWindowTest, EscapeClosesTheWindowFromAnySection) {
    SettingsWindow window(Sources(), nullptr, "Güncellemeler");
    // The window is shown first; one that was never shown would pass the last check without the
    // key doing anything.
    window.show();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

// A LAN service whose node never starts: no socket is opened, and the test
// raises the node's warning itself.
std::shared_ptr<app::LanService> OfflineLan(const std::filesystem::path& data) {
    network::JobNumberNodeOptions options;
    options.StudioCode = "STD";
    // Decode gives an optional, which is dereferenced directly because the text was freshly made
    // by NewText.
    options.Key = *app::LanKey::Decode(app::LanKey::NewText());
    options.PcId = network::Guid::NewRandom();
    auto transport = std::make_shared<network::UdpMulticastTransport>();
    auto store = std::make_shared<network::FileJobNumberStore>(data / "is-no-ag.json");
    auto node = std::make_shared<network::JobNumberNode>(options, transport, store);
    // The service gets the same transport object as the node.
    return std::make_shared<app::LanService>(
        node, transport, [] { return nullptr; }, "STD");
}

TEST_F(SettingsWindowTest, TheLanSectionShowsTheRunningServiceOrWhyItIsOff) {
    SettingsSources sources = Sources();
    sources.LanText = "İç ağ kapalı: ayarlarda kapalı";
    {
        // The inner scope closes this window before the sources get a running service.
        SettingsWindow off(sources, nullptr, "İç ağ iş numarası");
        EXPECT_EQ(off.findChild<QLabel*>("LanText")->text(), "İç ağ kapalı: ayarlarda kapalı");
        EXPECT_EQ(off.findChild<QLabel*>("LanDescribe"), nullptr);
    }
    const std::shared_ptr<app::LanService> lan = OfflineLan(data_.Path());
    sources.Lan = lan;
    {
        // LanText is still set in the sources, but with a running service its description is shown
        // in place of that text.
        SettingsWindow running(sources, nullptr, "İç ağ iş numarası");
        EXPECT_EQ(running.findChild<QLabel*>("LanDescribe")->text().toStdString(), lan->Describe());
        // One label for each peer line the service reports.
        EXPECT_EQ(running.findChildren<QLabel*>("LanPeer").size(), static_cast<qsizetype>(lan->PeerLines().size()));
        EXPECT_EQ(running.findChild<QLabel*>("LanNotice"), nullptr);
        EXPECT_EQ(running.findChild<QLabel*>("LanText"), nullptr);
    }
    // The warning is raised before the next window is built, which must then show it; the window
    // above had no such label.
    lan->OnWarning("başka sürümden paket geldi");
    SettingsWindow warned(sources, nullptr, "İç ağ iş numarası");
    ASSERT_NE(warned.findChild<QLabel*>("LanNotice"), nullptr);
    EXPECT_EQ(warned.findChild<QLabel*>("LanNotice")->text(), "başka sürümden paket geldi");
    // Switching numbering off is for the next start: the running service's lines stay.
    warned.findChild<QCheckBox*>("LanJobNumbers")->click();
    EXPECT_FALSE(settings_.LanJobNumbers);
    EXPECT_NE(warned.findChild<QLabel*>("LanDescribe"), nullptr);
    lan->Dispose();
}

// "Şimdi denetle" asks the release server through the update service and
// shows its answer; the version line names the last check once there was one.
TEST_F(SettingsWindowTest, CheckNowAsksTheReleaseServerAndShowsTheAnswer) {
    const std::string checkPath = "/v1/updates/stable";
    velmaro::testing::TestSigner signer;
    velmaro::testing::LocalHttpsServer server;
    // The offered version equals CurrentVersion below, so the expected answer is that the program
    // is up to date. Size and digest both describe the same four bytes, "kur" and a line end.
    const std::string manifest = R"({"channel":"stable","version":"1.2.3","files":[{"platform":"linux-x64","url":")" +
                                 server.ReleaseUrl("kurulum.run") + R"(","size":4,"sha256":")" +
                                 platform::Digest::Sha256Hex(std::string_view("kur\n")) + R"("}]})";
    json::Value answer{json::Object{}};
    answer.Add("update", velmaro::testing::SignEnvelope(signer, manifest).ToJson());
    server.SetRoute(checkPath, {.Body = json::Write(answer)});
    // setenv may make the pointer from getenv invalid, so the old value is copied into a string
    // before it is changed.
    const char* const savedAddress = std::getenv("VELMARO_API_URL");
    const std::optional<std::string> oldAddress =
        savedAddress ? std::optional<std::string>(savedAddress) : std::nullopt;
    // Points the update service at the local server, and is set before that service is built.
    setenv("VELMARO_API_URL", server.BaseAddress().c_str(), 1);

    app::UpdateService::Options options;
    // Trusts the signer that signed the envelope above; with another key the answer would be
    // refused.
    options.TrustStore = [&signer] { return velmaro::testing::TrustStoreFor(signer); };
    options.CheckClient = std::make_shared<const updates::HttpClient>(server.ClientOptions());
    options.DownloadClient = options.CheckClient;
    options.CurrentVersion = "1.2.3";
    options.Platform = "linux-x64";
    options.UpdateFolder = data_ / "guncelleme";
    options.AutoDownload = [] { return false; };
    app::UpdateService updates(options);

    SettingsSources sources = Sources();
    // Without an update service there is nothing to ask, so the button is off.
    EXPECT_FALSE(SettingsWindow(sources, nullptr, "Güncellemeler").findChild<QPushButton*>("CheckNow")->isEnabled());
    // Passed as a plain pointer; the service is declared before the window and so outlives it.
    sources.Updates = &updates;
    SettingsWindow window(sources, nullptr, "Güncellemeler");
    EXPECT_EQ(window.findChild<QLabel*>("Version")->text(), "Bu sürüm: 1.2.3 · linux-x64");
    auto* checkNow = window.findChild<QPushButton*>("CheckNow");
    auto* line = window.findChild<QLabel*>("CheckLine");
    QTest::mouseClick(checkNow, Qt::LeftButton);
    // Checked right after the click, before the event loop can deliver the answer: the button is
    // off while a check runs, which also keeps a second one from being started.
    EXPECT_FALSE(checkNow->isEnabled());
    EXPECT_EQ(line->text(), "Denetleniyor…");
    // The button coming back on is the sign that the answer is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return checkNow->isEnabled(); }, 20000));
    EXPECT_EQ(line->text(), "Velmaro güncel (sürüm 1.2.3).");

    ASSERT_TRUE(updates.LastCheck());
    // Showing the section again brings in the time of the last check. The labels are looked up
    // anew, as the earlier ones may be gone.
    window.Show("Güncellemeler");
    const std::string checked = app::Fmt::Date(*updates.LastCheck()) + " " + app::Fmt::Time(*updates.LastCheck());
    EXPECT_EQ(window.findChild<QLabel*>("Version")->text().toStdString(),
              "Bu sürüm: 1.2.3 · linux-x64 · son denetim " + checked);
    EXPECT_EQ(window.findChild<QLabel*>("CheckLine")->text(), "Velmaro güncel (sürüm 1.2.3).");
    // Puts the old address back, or removes the variable if there was none, because the
    // environment belongs to the whole test process.
    oldAddress ? setenv("VELMARO_API_URL", oldAddress->c_str(), 1) : unsetenv("VELMARO_API_URL");
}

}  // namespace
}  // namespace velmaro::ui
