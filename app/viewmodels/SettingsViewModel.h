#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/PackageCatalog.h"
#include "app/viewmodels/UiDispatch.h"
#include "archive/MoverService.h"
#include "archive/MoverStatus.h"

namespace velmaro::app {
struct AppSettings;
class LanService;
class UpdateService;
}  // namespace velmaro::app

namespace velmaro::app::vm {

// What the settings window reads and changes. The program hands its own
// services; tests point it at a data folder of their own.
struct SettingsSources {
    AppSettings* Settings = nullptr;
    PackageCatalog* Packages = nullptr;
    std::shared_ptr<const SpecDb> Specs;
    // The data folder to save into; none for the program's own.
    std::optional<std::filesystem::path> DataFolder;
    // The job mover's program file.
    std::filesystem::path MoverProgram;
    // The last status the job mover sent the program; nothing when none reports.
    std::function<std::optional<archive::MoverStatus>()> LiveMover;
    // The running LAN service; none when LAN numbering is off or did not start.
    std::shared_ptr<const LanService> Lan;
    // The LAN line of the program when its LAN service does not run.
    std::optional<std::string> LanText;
    // The software updates; none leaves "Şimdi denetle" off.
    UpdateService* Updates = nullptr;
};

// Whether a package fits its paper: the layout, or none when the paper is
// unknown, the prints do not fit or the package has no prints.
std::optional<print::SheetLayout> Fits(const PackageCatalog& catalog, const PackageDef& package);
// The row's fit line for a layout: cells, gaps, turning and warnings.
QString FitLine(const print::SheetLayout& layout);
// A studio LAN key as typed: padded Base64 of at least one byte, spaces around it allowed.
bool IsLanKey(const QString& text);

// The settings window without its widgets: print packages with their save
// and reset, the job mover's logon start on a worker, LAN job numbering and
// its studio key, software updates and their check on a worker, and the main
// window's theme. Switches are saved at once.
class SettingsViewModel : public QObject {
    Q_OBJECT
public:
    explicit SettingsViewModel(SettingsSources sources, QObject* parent = nullptr);

    // ---- packages ----
    const PackageCatalog* Catalog() const { return sources_.Packages; }
    std::vector<PackageDef> Packages() const;
    QString ItemsText(const PackageDef& package) const;
    // The status line of a save, and whether the catalogue was written.
    struct PackagesSave {
        QString Status;
        bool Saved = false;
    };
    // Saves the working list when every package fits.
    PackagesSave SavePackages(const std::vector<PackageDef>& working);
    // Back to the compiled-in packages.
    void ResetPackages();
    // The packages catalogue was written or reset.
    bool PackagesChanged() const { return packagesChanged_; }

    // ---- job mover ----
    const std::filesystem::path& MoverProgram() const { return sources_.MoverProgram; }
    bool MoverPresent() const;
    // How the job mover would be started at logon, or why it cannot be.
    QString MoverMethod() const;
    // Reads the service's state, or installs or uninstalls it first; only the
    // last request's answer comes as MoverChanged (or MoverFailed).
    enum class MoverAction { Status, Install, Uninstall };
    void Mover(MoverAction action);
    QString LiveLine() const;

    // ---- LAN ----
    bool LanJobNumbers() const;
    void SetLanJobNumbers(bool on);
    std::optional<QString> LanKey() const;
    // Saves a key that is padded Base64; false (and nothing saved) otherwise.
    bool SaveLanKey(const QString& key);
    // What the running LAN service says of itself; none while it does not run.
    struct LanLines {
        QString Describe;
        QStringList Peers;
        std::optional<QString> Notice;
    };
    std::optional<LanLines> Lan() const;
    // The LAN line while the service does not run.
    QString LanOffText() const;

    // ---- updates ----
    bool AutoDownloadUpdates() const;
    void SetAutoDownloadUpdates(bool on);
    bool CanCheckUpdates() const { return sources_.Updates != nullptr; }
    // "Bu sürüm: …" with the platform and the last check; thisVersion when no update service runs.
    QString VersionLine(const QString& thisVersion) const;
    QString CheckLine() const;
    void CheckUpdates();

    // ---- theme ----
    // Stores the main window's theme choice: "light", "dark", or none for the desktop's.
    void SetTheme(const std::optional<std::string>& theme);

signals:
    void MoverChanged(const archive::ServiceStatus& status);
    void MoverFailed(const QString& message);
    void UpdatesChecked(const QString& line);

private:
    // Changes the settings and saves them (nothing without settings).
    void Change(const std::function<void(AppSettings&)>& edit);
    std::filesystem::path DataFolder() const;

    SettingsSources sources_;
    Generation moverRequests_;
    bool packagesChanged_ = false;
};

}  // namespace velmaro::app::vm
