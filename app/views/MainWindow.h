#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/viewmodels/SettingsViewModel.h"
#include "app/views/KeyMap.h"

class QMenuBar;
class QStackedWidget;

namespace velmaro::app::vm {
class IArchivePort;
class MainViewModel;
}  // namespace velmaro::app::vm

namespace velmaro::ui {

class CompareView;
class ArchiveWindow;

// What the command line asks of the main window.
struct MainWindowOptions {
    int Width = 1366;
    int Height = 768;
    bool Maximized = false;
    // On the off-screen platform: nobody answers a question, no picker or web page opens.
    bool Headless = false;
    // Closes the window once the scripted run is done.
    bool Exit = false;
    // The screenshots' folder; none takes no screenshots.
    std::optional<std::string> Shots;
    // The scripted run also photographs the archive and settings windows (with Shots).
    bool ExtraShots = false;
};

// The one top-level window of the program: menu, step strip, person strip,
// message bars, work area and status bar over the main view-model, the menu
// handlers, the theme choice, the keyboard map and the screenshots of
// scripted runs. It reaches the view-model only by the names of its
// properties and operations (see Bind, Invoke).
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QObject* viewModel, MainWindowOptions options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // What the archive window works on; without it the archive window does not open.
    void SetArchivePort(std::shared_ptr<app::vm::IArchivePort> port) { archivePort_ = std::move(port); }
    // What the settings window reads and changes, and where a theme choice is
    // stored; without them it shows nothing to change and a theme is only applied.
    void SetSettingsSources(app::vm::SettingsSources sources) { settingsSources_ = std::move(sources); }
    QMenuBar* Menu() const { return menu_; }
    QWidget* WorkArea() const;

    // Handles one key as the keyboard map says; true when it was taken.
    bool OnKey(int key, Qt::KeyboardModifiers modifiers);
    KeyContext CurrentKeyContext() const;

    // Applies and stores a theme choice: "light", "dark", or none for the desktop's.
    void SetTheme(const std::optional<std::string>& theme);

    // A picture of this window into the shots folder, after the window had
    // time to lay out and paint; done runs when it is written (or at once
    // without a shots folder). The full path, or empty.
    void TakeShot(const QString& name, std::function<void(const QString& path)> done = {});
    // The same for another shown window, numbered in the same series.
    void ShotOf(QWidget* window, const QString& name, std::function<void(const QString& path)> done = {});

    // Menu handlers.
    void OnOpenFolder();
    void OnArchiveSettings();
    void OnSettings();
    void OnExit();
    void OnArchive();
    void OnRepair();
    void OnCheckUpdates();
    void OnWebsite();
    void OnAbout();

    static QString WebsiteAddress();

public slots:
    // The open job's digital delivery, as the view-model asks for it.
    void OnDigitalSend(const QString& jobNo);

signals:
    // The settings window saved or reset the packages catalogue.
    void PackagesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLayout();
    QWidget* BuildTopBar();
    QWidget* BuildPersonStrip();
    QWidget* BuildResumeBanner();
    QWidget* BuildUpdateBanner();
    QWidget* BuildErrorBar();
    QWidget* BuildStatusBar();
    QWidget* BuildWorkArea();
    QWidget* BuildWaitScreen();
    void BuildMenu();
    void OnOpened();
    void WireWorkflow();
    void OnAutoDone();
    // The settings sections' pictures after a scripted run, then done.
    void ExtraShots(std::function<void()> done);
    void ShootArchiveAndSettings(std::function<void()> done);
    void ShootSettings(std::function<void()> done);
    // The program's own view-model; null for a stand-in.
    app::vm::MainViewModel* Workflow() const;
    void SelectIndex(int index);
    void Run(const KeyCommand& command);
    void FollowCustomerView(bool on);
    QString SaveShot(QWidget* window, const QString& name);
    void Command(const char* name);
    // The command of a step's child view-model.
    void CommandOf(QObject* target, const char* name);
    // A message in the banner with its "Kapat" button.
    void ShowBanner(const QString& text);

    QPointer<QObject> viewModel_;
    QPointer<ArchiveWindow> archive_;  // at most one, forgotten when it closes
    std::shared_ptr<app::vm::IArchivePort> archivePort_;
    app::vm::SettingsSources settingsSources_;
    MainWindowOptions options_;
    QMenuBar* menu_ = nullptr;
    QStackedWidget* work_ = nullptr;
    CompareView* compare_ = nullptr;
    int shotCounter_ = 0;
    bool opened_ = false;
};

}  // namespace velmaro::ui
