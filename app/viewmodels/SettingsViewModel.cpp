/*
 * Backs the settings screen: editing the package catalogue, running the job mover's service tools,
 * and reading or changing the LAN, update and theme settings. It works on the objects handed over
 * in sources_, several of which may be absent; most readers then return an empty value or a fixed
 * text. Setting changes go through Change, which edits the shared settings and saves them at once.
 * The mover tools and the update check run on workers and answer by signals, while the other calls
 * finish on the calling thread.
 */
#include "app/viewmodels/SettingsViewModel.h"

#include <QByteArray>
#include <algorithm>
#include <cctype>

#include "app/common/Fmt.h"
#include "app/services/AppSettings.h"
#include "app/services/LanService.h"
#include "app/services/UpdateService.h"
#include "app/viewmodels/QtText.h"
#include "archive/VelmaroPaths.h"
#include "base/Errors.h"
#include "updates/UpdatePlatform.h"

namespace velmaro::app::vm {

// Tries the layout and takes the catalogue's two refusal errors to mean that the package does not
// fit. Other exceptions pass through to the caller.
std::optional<print::SheetLayout> Fits(const PackageCatalog& catalog, const PackageDef& package) {
    try {
        return catalog.Layout(package);
    } catch (const ArgumentError&) {
        return std::nullopt;
    } catch (const InvalidOperationError&) {
        return std::nullopt;
    }
}

QString FitLine(const print::SheetLayout& layout) {
    QString line = QString::number(layout.Cells.size()) + QStringLiteral(" hücre · boşluk ") +
                   Q(Fmt::Dec(layout.GapX, 1)) + QStringLiteral("/") + Q(Fmt::Dec(layout.GapY, 1)) +
                   QStringLiteral(" mm");
    // One rotated cell is enough for the note; it does not say how many are turned.
    if (std::any_of(layout.Cells.begin(), layout.Cells.end(), [](const print::Cell& cell) { return cell.Rotated; }))
        line += QStringLiteral(" · 90° döndürülmüş");
    if (!layout.Warnings.empty()) {
        QStringList warnings;
        for (const std::string& warning : layout.Warnings)
            warnings << Q(warning);
        line += QStringLiteral(" · ") + warnings.join(QLatin1Char(' '));
    }
    return line;
}

bool IsLanKey(const QString& text) {
    // Padded Base64 only, as the other PCs of the studio write and read it.
    const QByteArray trimmed = text.trimmed().toLatin1();
    // The empty text needs its own test, since its length 0 is also a multiple of 4. As an
    // example, the two bytes 1 and 2 are written "AQI=", which passes, while the unpadded "AQI"
    // has three characters and is refused.
    if (trimmed.isEmpty() || trimmed.size() % 4 != 0) return false;
    if (!std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
        }))
        return false;
    // The alphabet test above accepts "=" at any position, so strict decoding has the last word on
    // the form. A text that decodes to no bytes is refused as well.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
    return decoded && !decoded.decoded.isEmpty();
}

SettingsViewModel::SettingsViewModel(SettingsSources sources, QObject* parent)
    : QObject(parent), sources_(std::move(sources)) {}

// ---- packages ------------------------------------------------------------------

std::vector<PackageDef> SettingsViewModel::Packages() const {
    return sources_.Packages ? sources_.Packages->Packages() : std::vector<PackageDef>{};
}

QString SettingsViewModel::ItemsText(const PackageDef& package) const {
    QStringList parts;
    for (const PackageItemDef& item : package.Items) {
        const PhotoSpec* spec = sources_.Packages ? sources_.Packages->Specs().TryGet(item.Spec) : nullptr;
        // An item whose specification is not found, or any item when there is no catalogue, shows
        // the raw id, as in "4 × some-id".
        parts << QString::number(item.Count) + QStringLiteral(" × ") + Q(spec ? spec->NameTr() : item.Spec);
    }
    return parts.join(QStringLiteral(" + "));
}

std::filesystem::path SettingsViewModel::DataFolder() const {
    // The argument of value_or is evaluated even when a folder was given, so VelmaroPaths::Dir()
    // runs on each call.
    return sources_.DataFolder.value_or(archive::VelmaroPaths::Dir());
}

SettingsViewModel::PackagesSave SettingsViewModel::SavePackages(const std::vector<PackageDef>& working) {
    QStringList misfits;
    for (const PackageDef& package : working) {
        // Every package is tried before anything is written, so the message names all the misfits
        // at once and one misfit keeps the whole list from being saved.
        if (!Fits(*sources_.Packages, package)) misfits << Q(package.Name);
    }
    if (!misfits.isEmpty())
        return {QStringLiteral("Sığmayan paket kaydedilmez: ") + misfits.join(QStringLiteral(", ")), false};
    try {
        const std::filesystem::path folder = DataFolder();
        // The catalogue is read back from the folder it was just written to, so memory holds what
        // Load makes of the file. The assignment comes after Load has returned: if either step
        // throws, the old catalogue stays in use and packagesChanged_ is not set.
        PackageCatalog::Save(working, folder);
        *sources_.Packages = PackageCatalog::Load(sources_.Specs, folder);
        packagesChanged_ = true;
        return {QStringLiteral("Kaydedildi: ") + Q((folder / PackageCatalog::FileName).string()), true};
    } catch (const std::exception& error) {
        return {QStringLiteral("Kaydedilemedi: ") + QString::fromUtf8(error.what()), false};
    }
}

void SettingsViewModel::ResetPackages() {
    const std::filesystem::path folder = DataFolder();
    std::error_code ignored;
    // The error code form does not throw, so a file that is absent or cannot be removed does not
    // stop the reset. The catalogue then becomes whatever Load yields for the folder.
    std::filesystem::remove(folder / PackageCatalog::FileName, ignored);
    if (sources_.Packages) *sources_.Packages = PackageCatalog::Load(sources_.Specs, folder);
    packagesChanged_ = true;
}

// ---- job mover -----------------------------------------------------------------

bool SettingsViewModel::MoverPresent() const {
    return std::filesystem::exists(sources_.MoverProgram);
}

QString SettingsViewModel::MoverMethod() const {
    try {
        // Only asks for the plan and installs nothing. A refusal is returned as the text to show
        // in place of the method.
        return Q(archive::MoverService::Plan(sources_.MoverProgram).Kind);
    } catch (const ArgumentError& refused) {
        return Q(refused.what());
    }
}

// A newer request drops the older one's answer, not its work: an Install followed quickly by
// Status still installs, but only the later status is shown. The program path is copied so that
// the worker does not read sources_.
void SettingsViewModel::Mover(MoverAction action) {
    // The service tools take up to seconds each, so they run on a worker; when
    // buttons are pressed in quick succession only the last answer is shown.
    const uint64_t request = moverRequests_.Next();
    const std::filesystem::path program = sources_.MoverProgram;
    Ui::OffUi<archive::ServiceStatus>(
        this,
        [action, program] {
            switch (action) {
                case MoverAction::Install: return archive::MoverService::Install(program);
                case MoverAction::Uninstall: return archive::MoverService::Uninstall();
                case MoverAction::Status: break;
            }
            // Reached by the Status action; Install and Uninstall return the status from their own
            // call.
            return archive::MoverService::Status();
        },
        [this, request] { return moverRequests_.IsCurrent(request); },
        [this](archive::ServiceStatus status) { emit MoverChanged(status); },
        [this](std::string message) { emit MoverFailed(Q(message)); });
}

QString SettingsViewModel::LiveLine() const {
    // A missing callback and a callback without a status end in the same line.
    const std::optional<archive::MoverStatus> live = sources_.LiveMover ? sources_.LiveMover() : std::nullopt;
    if (!live) return QStringLiteral("Uygulamaya bağlı Mostrel yok.");
    return QStringLiteral("Canlı: ") + Q(archive::MoverStatus::Level(*live)) + QStringLiteral(" · kuyrukta ") +
           QString::number(live->QueuedJobs) + QStringLiteral(" iş · doğrulanan ") +
           QString::number(live->VerifiedJobs) + QStringLiteral(" · pid ") + QString::number(live->Pid) +
           QStringLiteral(" · politika ") + Q(live->Policy);
}

// ---- LAN and updates -----------------------------------------------------------

void SettingsViewModel::Change(const std::function<void(AppSettings&)>& edit) {
    // Without settings the edit is not even called, so the setters do nothing. Otherwise the edit
    // runs and is saved before this returns, which is why callers may pass lambdas that borrow
    // their arguments by reference.
    if (!sources_.Settings) return;
    edit(*sources_.Settings);
    if (sources_.DataFolder)
        sources_.Settings->Save(*sources_.DataFolder);
    else
        sources_.Settings->Save();
}

bool SettingsViewModel::LanJobNumbers() const {
    return sources_.Settings && sources_.Settings->LanJobNumbers;
}

void SettingsViewModel::SetLanJobNumbers(bool on) {
    Change([on](AppSettings& settings) { settings.LanJobNumbers = on; });
}

std::optional<QString> SettingsViewModel::LanKey() const {
    if (!sources_.Settings || !sources_.Settings->LanKey) return std::nullopt;
    return Q(*sources_.Settings->LanKey);
}

bool SettingsViewModel::SaveLanKey(const QString& key) {
    // False means that nothing was stored, either for lack of settings or because the key is
    // malformed. IsLanKey ignores surrounding spaces, so the key is trimmed again before it is
    // stored.
    if (!sources_.Settings || !IsLanKey(key)) return false;
    Change([&key](AppSettings& settings) { settings.LanKey = key.trimmed().toStdString(); });
    return true;
}

std::optional<SettingsViewModel::LanLines> SettingsViewModel::Lan() const {
    // The local pointer shares ownership, so the service stays alive through the calls below even
    // if sources_ lets go of it.
    const std::shared_ptr<const LanService> lan = sources_.Lan;
    if (!lan) return std::nullopt;
    LanLines lines;
    lines.Describe = Q(lan->Describe());
    for (const std::string& peer : lan->PeerLines())
        lines.Peers << Q(peer);
    if (const std::optional<std::string> notice = lan->LastNotice()) lines.Notice = Q(*notice);
    return lines;
}

QString SettingsViewModel::LanOffText() const {
    // A given text wins even when it is empty, because only its presence is tested.
    return sources_.LanText ? Q(*sources_.LanText)
                            : QStringLiteral("İç ağ kapalı — numaralar yalnız bu bilgisayarda verilir (tek "
                                             "bilgisayarlı stüdyo).");
}

bool SettingsViewModel::AutoDownloadUpdates() const {
    return sources_.Settings && sources_.Settings->AutoDownloadUpdates;
}

void SettingsViewModel::SetAutoDownloadUpdates(bool on) {
    Change([on](AppSettings& settings) { settings.AutoDownloadUpdates = on; });
}

QString SettingsViewModel::VersionLine(const QString& thisVersion) const {
    UpdateService* updates = sources_.Updates;
    QString line = QStringLiteral("Bu sürüm: ") + (updates ? Q(updates->CurrentVersion()) : thisVersion) +
                   QStringLiteral(" · ") + Q(updates::UpdatePlatform::CurrentRid());
    // Without an update service, or before its first check, the line ends after the platform id.
    if (const std::optional<DateTimeOffset> checked = updates ? updates->LastCheck() : std::nullopt)
        line += QStringLiteral(" · son denetim ") + Q(Fmt::Date(*checked)) + QLatin1Char(' ') + Q(Fmt::Time(*checked));
    return line;
}

QString SettingsViewModel::CheckLine() const {
    return sources_.Updates ? Q(sources_.Updates->StatusText().value_or(std::string())) : QString();
}

void SettingsViewModel::CheckUpdates() {
    UpdateService* updates = sources_.Updates;
    if (!updates) return;
    auto done = [this](std::string message) { emit UpdatesChecked(Q(message)); };
    // The same handler takes the result and the failure message, so UpdatesChecked is emitted for
    // both. The condition is constantly true, so a second press does not discard the first answer.
    // The worker holds a plain pointer, so the update service must outlive the check.
    Ui::OffUi<std::string>(
        this, [updates] { return updates->CheckAsync(true); }, [] { return true; }, done, done);
}

void SettingsViewModel::SetTheme(const std::optional<std::string>& theme) {
    Change([&theme](AppSettings& settings) { settings.Theme = theme; });
}

}  // namespace velmaro::app::vm
