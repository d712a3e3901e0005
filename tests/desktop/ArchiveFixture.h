#pragma once

// A studio PC in a temporary folder for the archive windows: data folder and
// settings of its own, the program's service container with its archive open,
// and jobs generated straight into the archive (a record, a composed photo).

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <filesystem>

#include "app/SettingsFixture.h"
#include "app/common/Log.h"
#include "app/services/AppServices.h"
#include "app/workflow/ArchiveAccess.h"
#include "archive/JobArchive.h"
#include "desktop/DesktopFixture.h"

namespace velmaro::ui::testing {

class ArchiveTest : public DesktopTest {
protected:
    ArchiveTest()
        : home_("HOME", (dir_ / "home").string()), config_("XDG_CONFIG_HOME", (dir_ / "config").string()),
          data_("VELMARO_HOME", (dir_ / "data").string()), models_("VELMARO_MODELS", (dir_ / "models").string()) {
        std::filesystem::create_directories(dir_ / "data");
        app::Log::Open(dir_ / "log.txt");
        app::AppServices::SetCurrent(std::make_unique<app::AppServices>(app::AppArgs{}));
        EXPECT_TRUE(Services().OpenArchive()) << Services().ArchiveError().value_or("");
    }
    ~ArchiveTest() override {
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
        app::AppServices::Shutdown();
        app::Log::Close();
    }
    app::AppServices& Services() { return app::AppServices::Current(); }
    archive::JobArchive& Archive() { return *Services().Archive(); }
    // The archive window's port over the service container.
    std::shared_ptr<app::vm::IArchivePort> Port() { return std::make_shared<app::workflow::ArchiveAccess>(Services()); }
    std::string LogText() { return app::testing::ReadFile(dir_ / "log.txt"); }

    // A filed job of the 4-photo biometric package with its composed photo.
    archive::JobRow MakeJob(const std::string& customer, const std::string& phone,
                            const std::string& state = "basildi") {
        const std::string no = Archive().Reserve().ToString();
        archive::JobPackage package{"biyo4", "4'lü Biyometrik", "10x15", 2, {{"tr-biometric", 4}}};
        auto created = Archive().CreateJob(no, package, std::nullopt);
        QImage photo(413, 531, QImage::Format_RGB32);
        photo.fill(QColor(90, 140, 200));
        std::filesystem::create_directories(created.Folder / "cikti");
        photo.save(QString::fromStdString((created.Folder / "cikti" / "tr-biometric.jpg").string()), "JPG", 90);
        created.Tarif.Customer = customer;
        created.Tarif.Phone = phone;
        created.Tarif.Outputs.push_back({"cikti/tr-biometric.jpg", "cikti", "tr-biometric", "0"});
        Archive().Update(created.Tarif, created.Folder, state, "deneme");
        return *Archive().Get(no);
    }
    std::filesystem::path FolderOf(const archive::JobRow& row) { return *Archive().FolderPath(row); }

    velmaro::testing::TempDir dir_;
    app::testing::ScopedEnv home_, config_, data_, models_;
};

// Draws the window in both themes (saved into $VELMARO_VIEW_SHOTS when set)
// and checks that a point of its background takes the theme's colour.
inline void ExpectThemed(App& app, QWidget* window, const QString& name, QPoint background, ThemeKey key) {
    const QString shots = qEnvironmentVariable("VELMARO_VIEW_SHOTS");
    for (const ThemeRequest request : {ThemeRequest::Light, ThemeRequest::Dark}) {
        app.CurrentTheme().SetRequest(request);
        QApplication::processEvents();
        const QImage image = Drawn(window);
        if (!shots.isEmpty())
            image.save(QDir(shots).filePath(name + (request == ThemeRequest::Dark ? "-koyu.png" : "-acik.png")));
        EXPECT_TRUE(Near(image.pixelColor(background), app.CurrentTheme()[key]))
            << name.toStdString() << " " << image.pixelColor(background).name().toStdString();
    }
}

// Presses the button with that text in the next modal dialog that opens.
inline void AnswerNextDialog(const QString& buttonText) {
    QTimer::singleShot(0, [buttonText] {
        if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000)) return;
        for (QPushButton* b : QApplication::activeModalWidget()->findChildren<QPushButton*>())
            if (b->text() == buttonText || b->accessibleName() == buttonText) return b->click();
    });
}

}  // namespace velmaro::ui::testing
