#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

#include "app/viewmodels/Command.h"
#include "app/viewmodels/ItemViewModels.h"
#include "app/viewmodels/Observable.h"
#include "app/viewmodels/ZoomState.h"

namespace velmaro::app::vm {

// The compare step: the frames of the current person side by side, the one
// selected, the resolution gate over them and the zoom every card follows.
class CompareVM : public Observable {
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> Frames READ FrameObjects NOTIFY FramesChanged)
    Q_PROPERTY(QObject* Selected READ SelectedObject NOTIFY SelectedChanged)
    Q_PROPERTY(QString CompareCaption READ CompareCaption NOTIFY CompareCaptionChanged)
    Q_PROPERTY(QString GateSummary READ GateSummary NOTIFY GateSummaryChanged)
    Q_PROPERTY(QString GateSummaryLevel READ GateSummaryLevel NOTIFY GateSummaryLevelChanged)
    Q_PROPERTY(bool GateGreen READ GateGreen NOTIFY GateGreenChanged)
    Q_PROPERTY(bool GateYellow READ GateYellow NOTIFY GateYellowChanged)
    Q_PROPERTY(bool GateRed READ GateRed NOTIFY GateRedChanged)
    Q_PROPERTY(QString GateDetail READ GateDetail NOTIFY GateDetailChanged)
    Q_PROPERTY(QString SelectedSummary READ SelectedSummary NOTIFY SelectedSummaryChanged)
    Q_PROPERTY(QString SelectedDetail READ SelectedDetail NOTIFY SelectedDetailChanged)
    Q_PROPERTY(QString ZoomText READ ZoomText NOTIFY ZoomTextChanged)
    Q_PROPERTY(double CardWidth READ CardWidth WRITE setCardWidth NOTIFY CardWidthChanged)
    Q_PROPERTY(bool CompareMode READ CompareMode WRITE SetCompareMode NOTIFY CompareModeChanged)
    Q_PROPERTY(bool Sync READ Sync WRITE setSync NOTIFY SyncChanged)
    Q_PROPERTY(bool ShowBreakdown READ ShowBreakdown NOTIFY ShowBreakdownChanged)
    Q_PROPERTY(QObject* ZoomFitCommand READ ZoomFitCommand CONSTANT)
    Q_PROPERTY(QObject* Zoom100Command READ Zoom100Command CONSTANT)
    Q_PROPERTY(QObject* ZoomEyesCommand READ ZoomEyesCommand CONSTANT)
    Q_PROPERTY(QObject* ToggleSyncCommand READ ToggleSyncCommand CONSTANT)
    Q_PROPERTY(QObject* ToggleCompareCommand READ ToggleCompareCommand CONSTANT)

    VM_PROP(QString, CompareCaption);
    VM_PROP(QString, GateSummary) = QStringLiteral("—");
    VM_PROP(QString, GateDetail);
    VM_PROP(QString, SelectedSummary);
    VM_PROP(QString, SelectedDetail);
    VM_PROP(QString, ZoomText) = QStringLiteral("Sığdır");
    VM_PROP(double, CardWidth) = 240;

public:
    explicit CompareVM(QObject* parent);

    const QList<FrameVM*>& Frames() const { return frames_; }
    QList<QObject*> FrameObjects() const { return {frames_.begin(), frames_.end()}; }
    // The frames shown; the caption, the gate and the selection speak of these only.
    void SetFrames(const QList<FrameVM*>& frames);
    // A new card for a frame of the source, following the zoom in use.
    FrameVM* NewCard(FramePtr frame);
    // Deletes every card and forgets the selection.
    void Clear();
    // The card of that path among the frames shown, or null.
    FrameVM* CardOf(const std::string& path) const;

    FrameVM* Selected() const { return selected_; }
    QObject* SelectedObject() const { return selected_; }
    void Select(FrameVM* frame);
    void SelectIndex(int i);
    void ForgetSelection();
    // Orders by score (then name), marks the best and selects the first.
    void RankFrames(QList<FrameVM*>& list);
    void UpdateCompareTexts();

    QString GateSummaryLevel() const { return gateSummaryLevel_; }
    bool GateGreen() const { return gateSummaryLevel_ == QStringLiteral("green"); }
    bool GateYellow() const { return gateSummaryLevel_ == QStringLiteral("yellow"); }
    bool GateRed() const { return gateSummaryLevel_ == QStringLiteral("red"); }
    bool CompareMode() const { return compareMode_; }
    void SetCompareMode(bool on);
    // The score breakdown gives way to the compare mode and the customer's view.
    bool ShowBreakdown() const { return !compareMode_ && !customerView_; }
    void SetCustomerView(bool on);

    // Zoom commands: fit acts on every state in use, 100 % and eyes on the
    // selected card's zoom view (from SelectedViewer; nothing without one).
    void ZoomFit();
    void Zoom100();
    void ZoomEyes();
    bool Sync() const { return sync_; }
    void setSync(bool on);
    // The state every card follows while Sync is on.
    ZoomState* SharedZoom() const { return sharedZoom_; }
    // The states the zoom commands act on: the shared one while Sync is on,
    // else every card's own.
    QList<ZoomState*> AllStates() const;
    // The zoom view of the selected frame card, or null; set by the main window.
    std::function<ZoomViewer*()> SelectedViewer;

    QObject* ZoomFitCommand() const { return zoomFit_; }
    QObject* Zoom100Command() const { return zoom100_; }
    QObject* ZoomEyesCommand() const { return zoomEyes_; }
    QObject* ToggleSyncCommand() const { return toggleSync_; }
    QObject* ToggleCompareCommand() const { return toggleCompare_; }

signals:
    void FramesChanged();
    void SelectedChanged();
    void CompareCaptionChanged();
    void GateSummaryChanged();
    void GateSummaryLevelChanged();
    void GateGreenChanged();
    void GateYellowChanged();
    void GateRedChanged();
    void GateDetailChanged();
    void SelectedSummaryChanged();
    void SelectedDetailChanged();
    void ZoomTextChanged();
    void CardWidthChanged();
    void CompareModeChanged();
    void SyncChanged();
    void ShowBreakdownChanged();
    // The operator picked this frame: its analysis goes first.
    void Picked(FrameVM* frame);

private:
    void SetGateSummaryLevel(const QString& level);
    void UpdateGate();

    QList<FrameVM*> frames_;
    FrameVM* selected_ = nullptr;
    QString gateSummaryLevel_ = QStringLiteral("grey");
    bool compareMode_ = false;
    bool customerView_ = false;
    bool sync_ = true;
    ZoomState* sharedZoom_;
    Command* zoomFit_;
    Command* zoom100_;
    Command* zoomEyes_;
    Command* toggleSync_;
    Command* toggleCompare_;
};

}  // namespace velmaro::app::vm
