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

#include "app/services/AppSettings.h"
#include "app/services/Log.h"
#include "app/views/SettingsWindow.h"
#include "core/specs/SpecDb.h"
#include "desktop/DesktopFixture.h"
#include "support/TempDir.h"

namespace velmaro::ui {
namespace {

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A settings window over a data folder of its own.
class SettingsWindowTest : public testing::DesktopTest {
protected:
    SettingsWindowTest()
        : specs_(std::make_shared<const SpecDb>(SpecDb::LoadEmbedded())),
          packages_(app::PackageCatalog::Load(specs_, data_.Path())) {}

    SettingsSources Sources() {
        SettingsSources sources;
        sources.Settings = &settings_;
        sources.Packages = &packages_;
        sources.Specs = specs_;
        sources.DataFolder = data_.Path();
        sources.MoverProgram = data_ / "velmaro-mostrel";
        return sources;
    }

    // The row of the package with that name.
    QWidget* RowOf(SettingsWindow& window, const QString& name) {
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
    row->findChild<QComboBox*>("Rotate")->setCurrentIndex(1);  // "Düz (döndürme)"
    EXPECT_TRUE(fit->text().startsWith("Sığmıyor: ")) << fit->text().toStdString();
    auto* save = window.findChild<QPushButton*>("Save");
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
    for (const app::PackageDef& package : packages_.Packages()) {
        if (package.Id == "duvar") {
            EXPECT_EQ(package.GapMm, 2);
        }
    }
    EXPECT_FALSE(window.findChild<QPushButton*>("Save")->isEnabled());
    EXPECT_FALSE(saved.empty());
}

TEST_F(SettingsWindowTest, ResetDeletesTheStudiosFileAndRebuildsTheSection) {
    app::PackageCatalog::Save(packages_.Packages(), data_.Path());
    SettingsWindow window(Sources(), nullptr);
    QTest::mouseClick(window.findChild<QPushButton*>("Reset"), Qt::LeftButton);
    QTest::qWait(10);
    EXPECT_FALSE(std::filesystem::exists(data_ / "paketler.json"));
    EXPECT_TRUE(window.PackagesChanged());
    EXPECT_FALSE(window.findChild<QPushButton*>("Save")->isEnabled());
}

TEST_F(SettingsWindowTest, TheLanSwitchIsWrittenAtOnce) {
    SettingsWindow window(Sources(), nullptr, "İç ağ iş numarası");
    auto* share = window.findChild<QCheckBox*>("LanJobNumbers");
    ASSERT_TRUE(share->isChecked());
    share->click();
    EXPECT_NE(Slurp(data_ / "ayarlar.json").find("\"lan_job_numbers\": false"), std::string::npos)
        << Slurp(data_ / "ayarlar.json");
}

TEST_F(SettingsWindowTest, TheStudioKeyIsHiddenCheckedSavedAndNeverLogged) {
    velmaro::testing::TempDir logs;
    app::Log::Open(logs / "gunluk.txt");
    settings_.LanKey = "ZXNraS1hbmFodGFy";
    SettingsWindow window(Sources(), nullptr, "İç ağ iş numarası");
    auto* key = window.findChild<QLineEdit*>("LanKey");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(key->text(), "ZXNraS1hbmFodGFy");
    auto* save = window.findChild<QPushButton*>("SaveKey");
    for (const char* bad : {"", "not base64!", "abc", "YWJj\nZA=="}) {
        key->setText(bad);
        QTest::mouseClick(save, Qt::LeftButton);
        EXPECT_TRUE(window.findChild<QLabel*>("LanKeyStatus")->text().startsWith("Anahtar kaydedilmedi")) << bad;
        EXPECT_EQ(settings_.LanKey, "ZXNraS1hbmFodGFy") << bad;
    }
    const std::string studioKey = "3q2+7wABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhs=";
    key->setText(QString::fromStdString(" " + studioKey + " "));
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(settings_.LanKey, studioKey);
    EXPECT_NE(Slurp(data_ / "ayarlar.json").find(studioKey), std::string::npos);
    QTest::mouseClick(window.findChild<QPushButton*>("RevealKey"), Qt::LeftButton);
    EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
    app::Log::Close();
    EXPECT_EQ(Slurp(logs / "gunluk.txt").find(studioKey), std::string::npos);
}

TEST_F(SettingsWindowTest, WithoutTheMoverProgramTheInstallButtonIsOff) {
    SettingsWindow window(Sources(), nullptr, "Mostrel hizmeti");
    EXPECT_FALSE(window.findChild<QPushButton*>("Install")->isEnabled());
    EXPECT_TRUE(window.findChild<QLabel*>("Program")->text().endsWith(
        " (bulunamadı — geliştirme derlemesinde Mostrel ayrı yayımlanır)"));
    std::ofstream(data_ / "velmaro-mostrel") << "#!/bin/sh\n";
    SettingsWindow present(Sources(), nullptr, "Mostrel hizmeti");
    EXPECT_TRUE(present.findChild<QPushButton*>("Install")->isEnabled());
}

TEST_F(SettingsWindowTest, EscapeClosesTheWindowFromAnySection) {
    SettingsWindow window(Sources(), nullptr, "Güncellemeler");
    window.show();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace velmaro::ui
