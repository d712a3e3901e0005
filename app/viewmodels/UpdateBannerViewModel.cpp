/*
 * Shows a published update as a banner and carries out its action. A notification from the update
 * port leads to Refresh, which derives the texts from the version and the phase. Apply chooses by
 * phase between downloading, installing with a restart, and opening the download page. The slow
 * port calls run on the pool through Ui::OffUi, and their results come back on the UI thread.
 */
#include "app/viewmodels/UpdateBannerViewModel.h"

#include <QPointer>
#include <memory>

#include "app/viewmodels/QtText.h"
#include "app/viewmodels/UiDispatch.h"

namespace velmaro::app::vm {

UpdateBannerVM::UpdateBannerVM(IUpdatePort& updates, std::function<bool()> workInProgress, QObject* parent)
    : Observable(parent), updates_(updates), workInProgress_(std::move(workInProgress)),
      apply_(new Command([this](const QVariant&, std::function<void()> done) { Apply(std::move(done)); }, this)),
      dismiss_(new Command([this](const QVariant&) { Dismiss(); }, this)) {}

void UpdateBannerVM::Hook() {
    // The callback holds a QPointer instead of this, because the port may call it after the banner
    // is gone; PostTo checks the pointer on the UI thread before Refresh runs.
    QPointer<UpdateBannerVM> self(this);
    updates_.SubscribeUpdates([self] { Ui::PostTo(self, [self] { self->Refresh(); }); });
}

void UpdateBannerVM::Refresh() {
    const auto version = updates_.UpdateVersion();
    const int phase = updates_.UpdatePhase();
    // An empty title stands for no banner. A dismissal covers one version only: after dismissing
    // "1.4", a port that reports "1.5" brings the banner back.
    if (!version || phase == 0 || phase == 2 || (dismissedVersion_ && *dismissedVersion_ == *version)) {
        setUpdateTitle(QString());
        return;
    }
    if (phase == 3) {
        setUpdateTitle(QStringLiteral("Velmaro ") + Q(*version) + QStringLiteral(" hazır"));
        setUpdateAction(QStringLiteral("Yeniden başlat ve güncelle"));
    } else if (phase == 4) {
        setUpdateTitle(QStringLiteral("Velmaro ") + Q(*version) + QStringLiteral(" yayımlandı"));
        setUpdateAction(QStringLiteral("İndirme sayfasını aç"));
    } else {
        setUpdateTitle(QStringLiteral("Velmaro ") + Q(*version) + QStringLiteral(" yayımlandı"));
        setUpdateAction(QStringLiteral("İndir ve güncelle"));
    }
    setUpdateNotes(Q(updates_.UpdateNotes()));
    // While busy the hint is kept, so a notification during a download does not wipe the progress
    // text.
    if (!UpdateBusy()) setUpdateHint(QString());
}

void UpdateBannerVM::Apply(std::function<void()> done) {
    // Each path below either calls finish or hands it on to Download or PrepareAndLaunch, so the
    // command learns when it is over; done may be empty.
    auto finish = [done] {
        if (done) done();
    };
    if (UpdateBusy()) return finish();
    const int phase = updates_.UpdatePhase();
    if (phase == 4) {
        emit OpenDownloadPage();
        return finish();
    }
    if (phase == 1) return Download(finish);
    if (phase == 3) {
        // Installing ends the program, so it is refused while work is in progress. Nothing is
        // started, and the action can be tried again later.
        if (workInProgress_()) {
            setUpdateHint(QStringLiteral(
                "Şu an süren bir iş var. İşi bitirip ilk ekrana dönünce güncelleyebilirsiniz — acelesi yok."));
            return finish();
        }
        return PrepareAndLaunch(finish);
    }
    finish();
}

void UpdateBannerVM::Download(std::function<void()> finish) {
    // Both callbacks need the scope, but BusyScope cannot be copied and std::function needs
    // copyable captures, hence the shared_ptr. The setter checks a QPointer because the last copy
    // may be released after the banner is destroyed.
    auto busy = std::make_shared<BusyScope>([self = QPointer<UpdateBannerVM>(this)](bool on) {
        if (self) self->setUpdateBusy(on);
    });
    setUpdateHint(QStringLiteral("İndiriliyor…"));
    Ui::OffUi<std::string>(
        this, [&updates = updates_] { return updates.Download(); }, [] { return true; },
        [this, busy, finish](std::string message) mutable {
            setUpdateHint(Q(message));
            busy.reset();
            Refresh();
            finish();
        },
        [this, busy, finish](std::string message) mutable {
            setUpdateHint(Q(message));
            busy.reset();
            finish();
        });
}

void UpdateBannerVM::PrepareAndLaunch(std::function<void()> finish) {
    // A plain flag instead of a BusyScope, because a successful launch has to leave it set after
    // the callback returns.
    setUpdateBusy(true);
    setUpdateHint(QStringLiteral("Güncelleme hazırlanıyor…"));
    Ui::OffUi<std::optional<std::string>>(
        this, [&updates = updates_] { return updates.PrepareAndLaunch(); }, [] { return true; },
        [this, finish](std::optional<std::string> message) {
            // A returned message means that no restart follows, so the banner becomes usable
            // again; nullopt means the update was launched.
            if (message) {
                setUpdateBusy(false);
                setUpdateHint(Q(*message));
                Refresh();
            } else {
                setUpdateHint(QStringLiteral("Velmaro yeniden başlatılıyor…"));
                emit ExitForUpdate();  // stays busy: the program ends
            }
            finish();
        },
        [this, finish](std::string message) {
            setUpdateBusy(false);
            setUpdateHint(Q(message));
            finish();
        });
}

void UpdateBannerVM::Dismiss() {
    // Remembers the version, not the phase, so the banner also stays hidden when the same version
    // moves on to another phase.
    dismissedVersion_ = updates_.UpdateVersion();
    setUpdateTitle(QString());
}

void UpdateBannerVM::CheckManual() {
    // Forgetting the dismissal first lets a manual check bring back a version that was hidden
    // before. The answer is sent as a Notice, since there may be no banner to carry it.
    dismissedVersion_.reset();
    emit Notice(QStringLiteral("Güncellemeler denetleniyor…"));
    Ui::OffUi<std::string>(
        this, [&updates = updates_] { return updates.CheckManual(); }, [] { return true; },
        [this](std::string message) {
            emit Notice(Q(message));
            Refresh();
        },
        [this](std::string message) { emit Notice(Q(message)); });
}

}  // namespace velmaro::app::vm
