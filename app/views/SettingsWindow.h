#pragma once

#include <QDialog>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/services/PackageCatalog.h"
#include "archive/MoverStatus.h"

class QListWidget;
class QScrollArea;

namespace velmaro::app {
struct AppSettings;
class LanService;
class UpdateService;
}  // namespace velmaro::app

namespace velmaro::ui {

// What the settings window reads and changes. By default the program's own
// services; tests point it at a data folder of their own.
struct SettingsSources {
    app::AppSettings* Settings = nullptr;
    app::PackageCatalog* Packages = nullptr;
    std::shared_ptr<const SpecDb> Specs;
    // The data folder to save into; none for the program's own.
    std::optional<std::filesystem::path> DataFolder;
    // The job mover's program file.
    std::filesystem::path MoverProgram;
    // The last status the job mover sent the program; nothing when none reports.
    std::function<std::optional<archive::MoverStatus>()> LiveMover;
    // The running LAN service; none when LAN numbering is off or did not start.
    std::shared_ptr<const app::LanService> Lan;
    // The LAN line of the program when its LAN service does not run.
    std::optional<std::string> LanText;
    // The software updates; none leaves "Şimdi denetle" off.
    app::UpdateService* Updates = nullptr;

    static SettingsSources FromServices();
};

// The settings window: print packages, the job mover's logon start, LAN job
// numbering and its studio key, software updates. Switches are saved at once;
// package edits only with "Kaydet".
class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    static const QStringList& SectionTitles();

    // Opens at the section of that title, the first one for none or an unknown title.
    explicit SettingsWindow(QWidget* owner = nullptr, const QString& initialSection = {});
    SettingsWindow(SettingsSources sources, QWidget* owner, const QString& initialSection = {});

    // Builds the section of that title anew; every other text builds the packages section.
    void Show(const QString& title);
    QString ShownSection() const { return shown_; }
    // The packages catalogue was written or reset while the window was open.
    bool PackagesChanged() const { return packagesChanged_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* PackagesSection();
    QWidget* MoverSection();
    QWidget* LanSection();
    QWidget* UpdatesSection();
    void SaveSettings();

    SettingsSources sources_;
    QListWidget* navigation_ = nullptr;
    QScrollArea* host_ = nullptr;
    QString shown_;
    bool packagesChanged_ = false;
};

// Whether a package fits its paper: the layout, or none when the paper is
// unknown, the prints do not fit or the package has no prints.
std::optional<print::SheetLayout> Fits(const app::PackageCatalog& catalog, const app::PackageDef& package);
// The row's fit line for a layout: cells, gaps, turning and warnings.
QString FitLine(const print::SheetLayout& layout);
// A studio LAN key as typed: padded Base64 of at least one byte, spaces around it allowed.
bool IsLanKey(const QString& text);

}  // namespace velmaro::ui
