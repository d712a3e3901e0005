#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

namespace velmaro::ui {

// Step Groups: one row per person of the card and a last row of frames that
// are not a person. A thumbnail dragged onto another row moves the frame
// there; a click (a press that moved at most DragThreshold) picks it for
// splitting.
class GroupsView : public QWidget {
    Q_OBJECT
public:
    // A press becomes a drag once the pointer moved further than this
    // (horizontal + vertical distance).
    static constexpr double DragThreshold = 6;

    explicit GroupsView(QObject* viewModel, QWidget* parent = nullptr);

    // The rows (person rows in order, then the not-a-person row), depth first.
    QList<QWidget*> Rows() const;
    // The first row whose rectangle holds the point (view coordinates, edges included).
    QWidget* RowAt(QPointF p) const;
    bool Dragging() const { return dragging_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnThumbPressed(QWidget* thumb, QPointF viewPoint);
    QWidget* BuildRow(QObject* person);
    QWidget* BuildNotPersonRow();
    QWidget* Thumb(QObject* frame, bool small);
    void SetHint(const QString& text);

    QPointer<QObject> viewModel_;
    QPointer<QObject> step_;  // the groups step's child view-model
    QPointer<QObject> dragged_;
    bool dragging_ = false;
    QPointF press_;
};

}  // namespace velmaro::ui
