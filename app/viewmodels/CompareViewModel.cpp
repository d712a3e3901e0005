/*
 * Keeps the frame cards of the compare step, the selected card, the texts derived from them and
 * the zoom they follow. Cards are made by NewCard, ordered by RankFrames and shown through
 * SetFrames, which are separate steps for the caller. A change of frames or selection ends in
 * UpdateCompareTexts, which rebuilds the caption, the gate and the summary from frames_ and
 * selected_. Each card follows either the shared zoom state or its own, depending on sync_, and
 * the zoom commands use the same choice or the view that SelectedViewer returns.
 */
#include "app/viewmodels/CompareViewModel.h"

#include <algorithm>

#include "app/common/Fmt.h"
#include "app/viewmodels/QtText.h"

namespace velmaro::app::vm {

CompareVM::CompareVM(QObject* parent)
    : Observable(parent), sharedZoom_(new ZoomState(this)),
      zoomFit_(new Command([this](const QVariant&) { ZoomFit(); }, this)),
      zoom100_(new Command([this](const QVariant&) { Zoom100(); }, this)),
      zoomEyes_(new Command([this](const QVariant&) { ZoomEyes(); }, this)),
      toggleSync_(new Command([this](const QVariant&) { setSync(!Sync()); }, this)),
      toggleCompare_(new Command([this](const QVariant&) { SetCompareMode(!compareMode_); }, this)) {}

// ---- frames and selection ---------------------------------------------------

void CompareVM::SetFrames(const QList<FrameVM*>& frames) {
    // The selection is left alone, so a caller that drops the selected card has to change it too,
    // as Clear does beforehand.
    frames_ = frames;
    emit FramesChanged();
    UpdateCompareTexts();
}

FrameVM* CompareVM::NewCard(FramePtr frame) {
    // The card belongs to this object's parent and is not yet in frames_; Clear deletes only cards
    // that were handed to SetFrames.
    auto* card = new FrameVM(std::move(frame), parent());
    card->SetActiveZoom(sync_ ? sharedZoom_ : card->OwnZoom());
    return card;
}

void CompareVM::Clear() {
    ForgetSelection();
    // deleteLater keeps the cards alive until control is back in the event loop, so receivers of
    // FramesChanged do not meet pointers that are already deleted.
    for (FrameVM* f : frames_)
        f->deleteLater();
    SetFrames({});
}

FrameVM* CompareVM::CardOf(const std::string& path) const {
    for (FrameVM* f : frames_)
        if (f->Data()->Path == path) return f;
    return nullptr;
}

// Null clears the selection and emits no Picked. The texts come last because they read selected_.
void CompareVM::Select(FrameVM* frame) {
    if (selected_) selected_->setIsSelected(false);
    selected_ = frame;
    emit SelectedChanged();
    if (frame) {
        frame->setIsSelected(true);
        emit Picked(frame);
    }
    UpdateCompareTexts();
}

void CompareVM::SelectIndex(int i) {
    if (i >= 0 && i < frames_.size()) Select(frames_[i]);
}

// Unlike Select with null, this neither touches the old card's mark nor updates the texts.
void CompareVM::ForgetSelection() {
    selected_ = nullptr;
    emit SelectedChanged();
}

// Sorts the caller's list in place; frames_ is not reordered. A frame without a score counts as
// -1, so scores of 82, none and 91 give the ranks 2, 3 and 1. If no frame has a score, the first
// is still selected but none is marked best.
void CompareVM::RankFrames(QList<FrameVM*>& list) {
    std::stable_sort(list.begin(), list.end(), [](FrameVM* a, FrameVM* b) {
        const double sa = a->Score().value_or(-1), sb = b->Score().value_or(-1);
        if (sa != sb) return sa > sb;
        return a->Data()->Name < b->Data()->Name;
    });
    for (int i = 0; i < list.size(); ++i) {
        list[i]->setRank(i + 1);
        list[i]->setIsBest(i == 0 && list[i]->Score().has_value());
    }
    // Comes after the ranks are set, because the summary text shows the rank of the selected card.
    Select(list.isEmpty() ? nullptr : list.front());
}

// ---- texts --------------------------------------------------------------------

void CompareVM::UpdateCompareTexts() {
    setCompareCaption(
        frames_.isEmpty()
            ? QString()
            : QStringLiteral("%1 kare, en iyisi solda ve seçili · tekerlek: hepsinde aynı noktaya yakınlaştır")
                  .arg(frames_.size()));
    UpdateGate();
    if (selected_) {
        setSelectedSummary(QStringLiteral("%1. kare seçili · ").arg(selected_->Rank()) + selected_->ScoreText());
        setSelectedDetail(selected_->Detail());
    } else {
        setSelectedSummary(frames_.isEmpty() ? QString() : QStringLiteral("Kare seçin"));
        setSelectedDetail(QString());
    }
}

// The gate over the frames that have one: its worst level, the greens among
// them and the range of head sizes; a grey dash when none has one.
void CompareVM::UpdateGate() {
    QList<FrameVM*> gated;
    for (FrameVM* f : frames_)
        if (f->Data()->GateLevel) gated.append(f);
    if (gated.isEmpty()) {
        // No measured head among these frames: no gate line left over from other frames.
        SetGateSummaryLevel(QStringLiteral("grey"));
        setGateSummary(QStringLiteral("—"));
        setGateDetail(QString());
        return;
    }
    // One red frame makes the whole gate red, and yellow wins over green. Levels green, red, green
    // therefore give the red word with "2 / 3", the greens among the gated frames.
    auto any = [&](const char* lv) {
        return std::any_of(gated.begin(), gated.end(), [&](FrameVM* f) { return f->GateLevel() == QLatin1String(lv); });
    };
    const QString level = any("red")      ? QStringLiteral("red")
                          : any("yellow") ? QStringLiteral("yellow")
                                          : QStringLiteral("green");
    SetGateSummaryLevel(level);
    const auto greens =
        std::count_if(gated.begin(), gated.end(), [](FrameVM* f) { return f->GateLevel() == QStringLiteral("green"); });
    const QString word = level == QStringLiteral("red")      ? QStringLiteral("KIRMIZI")
                         : level == QStringLiteral("yellow") ? QStringLiteral("SARI")
                                                             : QStringLiteral("YEŞİL");
    setGateSummary(word + QStringLiteral("  %1 / %2").arg(greens).arg(gated.size()));
    double lo = gated.front()->HeadPx(), hi = lo;
    for (FrameVM* f : gated) {
        lo = std::min(lo, f->HeadPx());
        hi = std::max(hi, f->HeadPx());
    }
    // The smallest head decides the advice: a range of 790 to 1200 px gets the 300 dpi text,
    // because 790 is below 800.
    setGateDetail(QStringLiteral("Baş ") + Q(Fmt::Int(lo)) + QStringLiteral("–") + Q(Fmt::Int(hi)) +
                  QStringLiteral(" px; ") +
                  (lo >= 800   ? QStringLiteral("600 dpi'ye yeter.")
                   : lo >= 400 ? QStringLiteral("300 dpi baskıya yeter; RAW ya da yakın kadraj önerilir.")
                               : QStringLiteral("resmî baskı için yetersiz.")));
}

void CompareVM::SetGateSummaryLevel(const QString& level) {
    if (level == gateSummaryLevel_) return;
    // Announced before the assignment, so a receiver can still read the old value. The three flags
    // are computed from the level and need their own signals.
    emit propertyChanging(QByteArrayLiteral("GateSummaryLevel"));
    gateSummaryLevel_ = level;
    emit GateGreenChanged();
    emit GateYellowChanged();
    emit GateRedChanged();
    emit GateSummaryLevelChanged();
}

void CompareVM::SetCompareMode(bool on) {
    if (on == compareMode_) return;
    emit propertyChanging(QByteArrayLiteral("CompareMode"));
    compareMode_ = on;
    emit ShowBreakdownChanged();
    emit CompareModeChanged();
}

void CompareVM::SetCustomerView(bool on) {
    if (on == customerView_) return;
    customerView_ = on;
    emit ShowBreakdownChanged();
}

// ---- zoom -----------------------------------------------------------------------

QList<ZoomState*> CompareVM::AllStates() const {
    if (sync_) return {sharedZoom_};
    QList<ZoomState*> states;
    for (FrameVM* f : frames_)
        states.append(f->OwnZoom());
    return states;
}

void CompareVM::ZoomFit() {
    for (ZoomState* state : AllStates())
        state->ToFit();
    setZoomText(QStringLiteral("Sığdır"));
}

void CompareVM::Zoom100() {
    ZoomViewer* viewer = SelectedViewer ? SelectedViewer() : nullptr;
    ZoomState* state = viewer ? viewer->State() : nullptr;
    if (!state) return;
    // A fitted view takes its centre from the fit; otherwise the present centre is kept and only
    // the scale changes.
    const ZoomParams centre = state->Fit ? viewer->FitParams() : ZoomParams{state->Scale, state->Cx, state->Cy};
    state->Set(false, viewer->D() / viewer->Scaling(), centre.Cx, centre.Cy);
    setZoomText(QStringLiteral("%100"));
}

void CompareVM::ZoomEyes() {
    ZoomViewer* viewer = SelectedViewer ? SelectedViewer() : nullptr;
    if (!viewer) return;
    viewer->Eyes100();
    setZoomText(QStringLiteral("Gözler %100"));
}

void CompareVM::setSync(bool on) {
    if (on == sync_) return;
    emit propertyChanging(QByteArrayLiteral("Sync"));
    sync_ = on;
    if (on) {
        // Re-centred on the eyes; fitted or not and the scale stay.
        sharedZoom_->Cx = 0;
        sharedZoom_->Cy = 0;
        sharedZoom_->Raise();
    }
    // Done after the shared state is re-centred, so the cards switch to its final values. When
    // sync is turned off, each card goes back to its own state, and nothing here copies the shared
    // zoom into it.
    for (FrameVM* f : frames_)
        f->SetActiveZoom(on ? sharedZoom_ : f->OwnZoom());
    emit SyncChanged();
}

}  // namespace velmaro::app::vm
