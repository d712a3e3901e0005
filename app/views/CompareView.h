#pragma once

#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace velmaro::ui {

class ItemsHost;
class SyncZoomView;

// Step Compare: the frames of the current person side by side, each in a
// synchronised zoom view above its score, chips and score breakdown; the
// source, job counts and resolution gate beside them.
class CompareView : public QWidget {
    Q_OBJECT
public:
    explicit CompareView(QObject* viewModel, QWidget* parent = nullptr);

    // Recomputes the card width from the row's size and the number of frames.
    void Relayout();
    // The width that lets n cards fit side by side in a row of w × h, never
    // narrower than 200 (the row then scrolls) nor wider than the larger of 260
    // and 62 % of the usable height.
    static double CardWidthFor(int n, double w, double h);
    // The zoom view of the selected card, or null.
    SyncZoomView* SelectedViewer() const;
    QScrollArea* Scroller() const { return scroller_; }
    // Every card's zoom view, in card order.
    QList<SyncZoomView*> Viewers() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildSidePanel();
    QWidget* BuildToolbar();
    QWidget* BuildBottomBar();
    QWidget* BuildCard(QObject* frame);
    void OnCardPressed(QObject* frame);

    QPointer<QObject> viewModel_;
    QPointer<QObject> step_;  // the compare step's child view-model
    QScrollArea* scroller_ = nullptr;
    ItemsHost* cards_ = nullptr;
};

}  // namespace velmaro::ui
