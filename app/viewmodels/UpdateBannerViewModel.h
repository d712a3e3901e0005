#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "app/viewmodels/Command.h"
#include "app/viewmodels/Observable.h"
#include "app/viewmodels/Ports.h"

namespace velmaro::app::vm {

// The banner of a published or downloaded release: what it says, the one
// action it offers (download, restart into it, open the download page) and
// the operator's "later" for that release.
class UpdateBannerVM : public Observable {
    Q_OBJECT
    Q_PROPERTY(QString UpdateTitle READ UpdateTitle NOTIFY UpdateTitleChanged)
    Q_PROPERTY(QString UpdateNotes READ UpdateNotes NOTIFY UpdateNotesChanged)
    Q_PROPERTY(QString UpdateAction READ UpdateAction NOTIFY UpdateActionChanged)
    Q_PROPERTY(QString UpdateHint READ UpdateHint NOTIFY UpdateHintChanged)
    Q_PROPERTY(bool UpdateBusy READ UpdateBusy NOTIFY UpdateBusyChanged)
    Q_PROPERTY(QObject* ApplyUpdateCommand READ ApplyUpdateCommand CONSTANT)
    Q_PROPERTY(QObject* DismissUpdateCommand READ DismissUpdateCommand CONSTANT)

    VM_PROP(QString, UpdateTitle);
    VM_PROP(QString, UpdateNotes);
    VM_PROP(QString, UpdateAction) = QStringLiteral("Yeniden başlat ve güncelle");
    VM_PROP(QString, UpdateHint);
    VM_PROP(bool, UpdateBusy) = false;

public:
    // workInProgress says whether a restart now would cost the operator work.
    UpdateBannerVM(IUpdatePort& updates, std::function<bool()> workInProgress, QObject* parent);

    // Follows the update service: each of its changes recomputes the banner
    // on the UI thread.
    void Hook();
    void Refresh();
    void Apply(std::function<void()> done = {});
    void Dismiss();
    // Forgets the dismissed release and asks the update server now; the
    // answer comes as a notice.
    void CheckManual();

    QObject* ApplyUpdateCommand() const { return apply_; }
    QObject* DismissUpdateCommand() const { return dismiss_; }

signals:
    void UpdateTitleChanged();
    void UpdateNotesChanged();
    void UpdateActionChanged();
    void UpdateHintChanged();
    void UpdateBusyChanged();
    void ExitForUpdate();
    void OpenDownloadPage();
    // A message for the shell's banner line.
    void Notice(const QString& text);

private:
    void Download(std::function<void()> finish);
    void PrepareAndLaunch(std::function<void()> finish);

    IUpdatePort& updates_;
    std::function<bool()> workInProgress_;
    std::optional<std::string> dismissedVersion_;
    Command* apply_;
    Command* dismiss_;
};

}  // namespace velmaro::app::vm
