/*
 * Shows one photo whose zoom and pan live in a separate ZoomState, so views given the same state
 * move together. Scale counts widget pixels per D(), and Cx and Cy place the view's centre
 * relative to A() in units of D(), which lets photos of different resolution show matching
 * regions. Wheel, pinch and drag end in ZoomAt or PanBy; these leave the fitted mode, change the
 * state and raise it, and the state's Changed signal repaints the view.
 */
#include "app/views/SyncZoomView.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

#include "app/controls/Painted.h"

namespace velmaro::ui {

using app::vm::ZoomParams;
using app::vm::ZoomState;

SyncZoomView::SyncZoomView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::OpenHandCursor);
    // Qt no longer clears the background, so paintEvent must fill the whole area before any early
    // return.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SyncZoomView::SetPlaceholder(const QString& text) {
    if (text == placeholder_) return;
    placeholder_ = text;
    if (source_.isNull()) update();
}

void SyncZoomView::SetSource(const QImage& source) {
    // Compares the identity of the pixel data, not the pixels, so setting the same image again
    // costs nothing.
    if (source.cacheKey() == source_.cacheKey()) return;
    source_ = source;
    // The mini-map draws a small copy, never the full preview.
    miniMap_ = source.isNull() ? QImage() : source.scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    update();
}

void SyncZoomView::SetAnchor(QPointF anchor) {
    anchor_ = anchor;
    update();
}

void SyncZoomView::SetIod(double iod) {
    iod_ = iod;
    update();
}

void SyncZoomView::SetState(ZoomState* state) {
    if (state == state_) return;
    disconnect(subscription_);
    state_ = state;
    if (state) subscription_ = connect(state, &ZoomState::Changed, this, qOverload<>(&QWidget::update));
    update();
}

// Without a usable iod the unit is a sixth of the image width: 100 for a photo 600 wide. It is
// never below 1, so it can be divided by.
double SyncZoomView::D() const {
    if (iod_ > 1) return iod_;
    const double w = source_.isNull() ? 100 : source_.width();
    return std::max(1.0, w / 6);
}

QPointF SyncZoomView::A() const {
    if (iod_ > 1) return anchor_;
    return {0.5 * source_.width(), 0.4 * source_.height()};
}

double SyncZoomView::Scaling() const {
    const QWidget* top = window();
    return top && top != this && top->isVisible() ? top->devicePixelRatioF() : 1.0;
}

// For a 600 × 800 photo with D() 100 and A() (300, 320) in a 300 × 400 view, f is 0.5, so Scale is
// 50, Cx 0 and Cy (400 − 320) / 100 = 0.8. Transform turns this into K 0.5, Tx 0 and Ty 0.
ZoomParams SyncZoomView::FitParams() const {
    if (source_.isNull() || width() < 1) return {1, 0, 0};
    const double w = source_.width(), h = source_.height();
    const double f = std::min(width() / w, height() / h);
    const QPointF a = A();
    return {D() * f, (0.5 * w - a.x()) / D(), (0.5 * h - a.y()) / D()};
}

SyncZoomView::Mapping SyncZoomView::Transform() const {
    ZoomParams z = (!state_ || state_->Fit) ? FitParams() : ZoomParams{state_->Scale, state_->Cx, state_->Cy};
    const double d = D();
    const QPointF a = A();
    return {z.Scale / d, 0.5 * width() - (a.x() / d + z.Cx) * z.Scale, 0.5 * height() - (a.y() / d + z.Cy) * z.Scale};
}

// Turns the fitted view into explicit numbers, so the first zoom or pan starts from what is on
// screen. It doesn't raise the state; the callers do that after their own change.
void SyncZoomView::EnsureFromFit() {
    if (!state_ || !state_->Fit) return;
    const ZoomParams z = FitParams();
    state_->Fit = false;
    state_->Scale = z.Scale;
    state_->Cx = z.Cx;
    state_->Cy = z.Cy;
}

// Keeps the point under p in place. With Scale 50, Cx 0 and p 100 pixels right of the centre, ax
// is 2; at factor 2 Cx becomes 2 − 100 / 100 = 1, and the point is again (2 − 1) × 100 pixels from
// the centre.
void SyncZoomView::ZoomAt(QPointF p, double factor) {
    if (!state_ || source_.isNull()) return;
    EnsureFromFit();
    const double s0 = state_->Scale;
    const double halfW = 0.5 * width(), halfH = 0.5 * height();
    const double ax = state_->Cx + (p.x() - halfW) / s0;
    const double ay = state_->Cy + (p.y() - halfH) / s0;
    const double fitScale = FitParams().Scale;
    // Never below half the fitted size, never above 800 %; an image so small
    // that its fitted view is already above 800 % keeps the fitted size as cap.
    const double low = 0.5 * fitScale;
    const double high = std::max(8 * D() / Scaling(), fitScale);
    const double s1 = std::clamp(factor * s0, low, high);
    // Zooming out to the fitted size returns to the fitted mode, which follows later resizing; the
    // 0.1 % margin absorbs rounding.
    if (s1 <= 1.001 * fitScale && factor < 1) {
        state_->ToFit();
        return;
    }
    state_->Scale = s1;
    state_->Cx = ax - (p.x() - halfW) / s1;
    state_->Cy = ay - (p.y() - halfH) / s1;
    state_->Raise();
}

void SyncZoomView::PanBy(double dx, double dy) {
    if (!state_ || source_.isNull()) return;
    EnsureFromFit();
    state_->Cx -= dx / state_->Scale;
    state_->Cy -= dy / state_->Scale;
    state_->Raise();
}

void SyncZoomView::Eyes100() {
    if (!state_) return;
    // This scale makes K equal 1 / Scaling(), one screen pixel per image pixel, with A() in the
    // centre.
    state_->Set(false, D() / Scaling(), 0, 0);
}

bool SyncZoomView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            ZoomAt(gesture->position(), 1 + gesture->value());
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void SyncZoomView::wheelEvent(QWheelEvent* event) {
    // One wheel notch is 120 units and zooms by 1.2; two give 1.44, and finer touchpad steps give
    // fractions of it.
    ZoomAt(event->position(), std::pow(1.2, event->angleDelta().y() / 120.0));
    event->accept();
}

void SyncZoomView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();  // the card takes it
        return;
    }
    press_ = last_ = event->position();
    event->accept();
}

// press_ and last_ stay unset here, so the release that follows emits no second Clicked. A scale
// within 2 % of full size counts as full.
void SyncZoomView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (state_) {
        const double full = D() / Scaling();
        if (state_->Fit || std::abs(state_->Scale - full) > 0.02 * full)
            Eyes100();
        else
            state_->ToFit();
    }
    event->accept();
}

void SyncZoomView::mouseMoveEvent(QMouseEvent* event) {
    if (!last_) return;
    const QPointF p = event->position();
    // Small movements still count as a click. Once the threshold is passed press_ is cleared for
    // good, so dragging back doesn't make it a click again.
    if (press_ && std::abs(p.x() - press_->x()) + std::abs(p.y() - press_->y()) < DragThreshold) return;
    press_.reset();
    setCursor(Qt::SizeAllCursor);
    PanBy(p.x() - last_->x(), p.y() - last_->y());
    last_ = p;
}

void SyncZoomView::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = last_ && press_;
    last_.reset();
    press_.reset();
    setCursor(Qt::OpenHandCursor);
    event->accept();
    if (click) emit Clicked();
}

void SyncZoomView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ThemeColor(QStringLiteral("VlPhoto"), QColor(0x80, 0x80, 0x80)));
    if (source_.isNull()) {
        QFont font = painter.font();
        font.setPixelSize(12);
        painter.setFont(font);
        painter.setPen(ThemeColor(QStringLiteral("VlInkMuted"), QColor(0x80, 0x80, 0x80)));
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, placeholder_);
        return;
    }
    const Mapping m = Transform();
    const double w = source_.width(), h = source_.height();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(m.Tx, m.Ty, m.K * w, m.K * h), source_);
    if (!state_ || state_->Fit) return;  // a fitted view has neither guides nor mini-map
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = ThemeColor(QStringLiteral("VlAccent"), QColor(0, 0, 255));
    if (iod_ > 1) {
        const QPointF e(m.K * anchor_.x() + m.Tx, m.K * anchor_.y() + m.Ty);
        QPen guide(ThemeColor(QStringLiteral("VlGuide"), QColor(0x46, 0x82, 0xB4)), 1);
        guide.setDashPattern({4, 4});
        painter.setPen(guide);
        painter.drawLine(QPointF(0, e.y()), QPointF(width(), e.y()));
        painter.drawLine(QPointF(e.x(), 0), QPointF(e.x(), height()));
        painter.setPen(QPen(accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(e.x() - 5, e.y() - 5, 10, 10));
    }
    if (miniMap_.isNull() || width() <= 120) return;
    // The map fits into 54 × 72 pixels: a 600 × 800 photo gets s = 0.09.
    const double s = std::min(54 / w, 72 / h);
    const QRectF map(width() - s * w - 8, height() - s * h - 8, s * w, s * h);
    painter.fillRect(map.adjusted(-1, -1, 1, 1), ThemeColor(QStringLiteral("VlSurface"), Qt::white));
    painter.drawImage(map, miniMap_);
    // The widget's top left corner in image pixels, the mapping reversed. The visible part is then
    // cut to the photo; its size isn't positive when the photo has been panned out of view.
    const double x0 = -m.Tx / m.K, y0 = -m.Ty / m.K;
    const QRectF seen(std::max(0.0, x0) * s + map.x(), std::max(0.0, y0) * s + map.y(),
                      std::min(w, width() / m.K + x0) * s - std::max(0.0, x0) * s,
                      std::min(h, height() / m.K + y0) * s - std::max(0.0, y0) * s);
    if (seen.width() > 0 && seen.height() > 0) {
        painter.setPen(QPen(accent, 1.5));
        painter.setBrush(QColor(0x1F, 0x3F, 0xA6, 0x40));
        painter.drawRect(seen);
    }
    painter.setPen(QPen(ThemeColor(QStringLiteral("VlBorder"), QColor(0x80, 0x80, 0x80)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(map.adjusted(0.5, 0.5, -0.5, -0.5));  // on whole pixels, so the frame stays crisp
}

}  // namespace velmaro::ui
