#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/viewmodels/Observable.h"
#include "app/viewmodels/Ports.h"

namespace velmaro::app::vm {

// The source step: the wait screen's texts and the source panel's lines of
// the opened card or folder (which frames are new since the last job, and
// whether the older ones are shown too).
class SourceVM : public Observable {
    Q_OBJECT
    Q_PROPERTY(QString WaitTitle READ WaitTitle NOTIFY WaitTitleChanged)
    Q_PROPERTY(QString WaitDetail READ WaitDetail NOTIFY WaitDetailChanged)
    Q_PROPERTY(QString SourceLabel READ SourceLabel NOTIFY SourceLabelChanged)
    Q_PROPERTY(QString SourceDetail READ SourceDetail NOTIFY SourceDetailChanged)
    Q_PROPERTY(QString NewCountText READ NewCountText NOTIFY NewCountTextChanged)
    Q_PROPERTY(QString BoundaryText READ BoundaryText NOTIFY BoundaryTextChanged)
    Q_PROPERTY(QString OldCountText READ OldCountText NOTIFY OldCountTextChanged)
    Q_PROPERTY(bool ShowOld READ ShowOld WRITE SetShowOld NOTIFY ShowOldChanged)

    VM_PROP(QString, WaitTitle) = QStringLiteral("SD kartı takın ya da klasörden açın");
    VM_PROP(QString,
            WaitDetail) = QStringLiteral("Kart takılınca yalnız son işten sonraki kareler kendiliğinden açılır.");
    VM_PROP(QString, SourceLabel) = QStringLiteral("Kart bekleniyor");
    VM_PROP(QString, SourceDetail);
    VM_PROP(QString, NewCountText);
    VM_PROP(QString, BoundaryText);
    VM_PROP(QString, OldCountText) = QStringLiteral("Eskileri göster");

public:
    using Observable::Observable;

    bool ShowOld() const { return showOld_; }
    // The main view-model reopens the source when the operator flips it.
    void SetShowOld(bool on);

    // The wait screen before any source, and after a new job was asked for.
    void ShowWaiting();
    // The wait screen after a job went to the archive.
    void ShowJobDone();
    void ShowOpening(const QString& label);
    // The boundary line and the count of the frames it hides.
    void ShowListing(size_t old, const std::optional<Boundary>& boundary);
    // The wait screen for a source without a frame to show.
    void ShowNothingToShow(bool sourceEmpty, size_t old);
    // The count and the kinds of the frames shown.
    void ShowFrames(const std::vector<CardFrameInfo>& shown, bool showAll);
    void ShowCardRemoved();

    // The newest of the frames (by time, then name) when the source frame is
    // one of them, else none: where the card boundary may move after a job.
    static std::optional<CardFrameInfo> NewestBeside(const std::vector<FramePtr>& frames, const std::string& source);

signals:
    void WaitTitleChanged();
    void WaitDetailChanged();
    void SourceLabelChanged();
    void SourceDetailChanged();
    void NewCountTextChanged();
    void BoundaryTextChanged();
    void OldCountTextChanged();
    void ShowOldChanged();

private:
    bool showOld_ = false;
};

}  // namespace velmaro::app::vm
