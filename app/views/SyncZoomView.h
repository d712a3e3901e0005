#pragma once

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "app/viewmodels/ZoomState.h"

namespace velmaro::ui {

// One frame's preview that zooms with the wheel or a touch-pad pinch about
// the pointer, pans by dragging, and toggles between the eyes at 100 % and the
// whole image with a double-click. The zoom lives in a ZoomState relative to
// the eyes, so several views can follow one state. A press and release without
// dragging is a click (Clicked).
class SyncZoomView : public QWidget, public app::vm::ZoomViewer {
    Q_OBJECT
public:
    // A drag starts once the pointer moved this far (horizontal + vertical).
    static constexpr double DragThreshold = 4;

    explicit SyncZoomView(QWidget* parent = nullptr);

    void SetSource(const QImage& source);
    // The text shown while there is no source image.
    void SetPlaceholder(const QString& text);
    void SetAnchor(QPointF anchor);
    void SetIod(double iod);
    void SetState(app::vm::ZoomState* state);
    const QImage& Source() const { return source_; }
    // The item the view shows (a frame card's view-model).
    void SetItem(QObject* item) { item_ = item; }
    QObject* Item() const { return item_; }

    // Reference distance and anchor in Source pixels, with stand-ins without a face.
    double D() const override;
    QPointF A() const;
    double Scaling() const override;
    app::vm::ZoomState* State() const override { return state_; }
    app::vm::ZoomParams FitParams() const override;
    // k, tx, ty: a Source point p is drawn at k·p + (tx, ty).
    struct Mapping {
        double K = 1, Tx = 0, Ty = 0;
    };
    Mapping Transform() const;
    void EnsureFromFit();
    void ZoomAt(QPointF p, double factor);
    void PanBy(double dx, double dy) override;
    void Eyes100() override;

signals:
    void Clicked();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QImage source_;
    QString placeholder_ = QStringLiteral("önizleme yükleniyor…");
    QImage miniMap_;
    QPointF anchor_;
    double iod_ = 0;
    QPointer<app::vm::ZoomState> state_;
    QMetaObject::Connection subscription_;
    QPointer<QObject> item_;
    std::optional<QPointF> last_;
    std::optional<QPointF> press_;
};

}  // namespace velmaro::ui
