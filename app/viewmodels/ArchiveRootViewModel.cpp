#include "app/viewmodels/ArchiveRootViewModel.h"

#include "app/common/Log.h"
#include "app/viewmodels/QtText.h"
#include "app/viewmodels/UiDispatch.h"
#include "archive/BufferPolicyNames.h"

namespace velmaro::app::vm {

ArchiveRootViewModel::ArchiveRootViewModel(AppSettings& settings, std::optional<std::filesystem::path> dataFolder,
                                           QObject* parent)
    : Observable(parent), settings_(settings), dataFolder_(std::move(dataFolder)) {}

QString ArchiveRootViewModel::PolicyDescription(archive::BufferPolicy policy) {
    return Q(archive::BufferPolicyNames::Description(policy));
}

bool ArchiveRootViewModel::Test(const QString& root) {
    const QString trimmed = root.trimmed();
    if (trimmed.isEmpty()) return false;
    const std::filesystem::path path = trimmed.toStdString();
    // Posted back only while the view-model lives; a closed dialog drops the rows.
    Ui::OffUi<std::vector<archive::RootCheck>>(
        this, [path] { return archive::ArchiveRoot::Test(path); }, [] { return true; },
        [this](std::vector<archive::RootCheck> checks) {
            checks_ = std::move(checks);
            emit Tested();
        },
        // A failure the test does not report as a row: logged, "Deneniyor…" stays.
        [](std::string message) { Log::Write("UI HATASI: " + message); });
    return true;
}

bool ArchiveRootViewModel::Save(const QString& root, archive::BufferPolicy policy, int quotaGb) {
    // The changes go to a copy first: the program keeps running on the file it has.
    AppSettings changed = settings_;
    const std::string typed = root.trimmed().toStdString();
    if (typed != changed.ArchiveRoot) {
        changed.ArchiveRoot = typed;
        changed.ArchiveId.reset();
    }
    changed.BufferPolicy = policy;
    changed.FifoQuotaGb = quotaGb;
    const bool saved = dataFolder_ ? changed.Save(*dataFolder_) : changed.Save();
    if (!saved) {
        setErrorText(QStringLiteral("Ayarlar dosyası yazılamadı; arşiv ayarı değişmedi."));
        return false;
    }
    settings_ = changed;
    return true;
}

}  // namespace velmaro::app::vm
