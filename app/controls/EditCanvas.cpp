/*
 * Shows the picture with its guide lines and turns pointer input into edits in master coordinates.
 * Setters store state supplied from outside; ImageRect and Scale derive the placement from it
 * afresh, so no cached layout can go stale. A press starts a stroke or a guide drag, moves extend
 * it, and the release converts it and emits a signal, while a spot is emitted at the press. The
 * canvas changes neither the picture nor the stored guides itself: results become visible when the
 * owner calls the setters.
 */
#include "app/controls/EditCanvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "app/styles/Theme.h"

namespace velmaro::ui {
namespace {

// Measured in widget pixels, so a guide is equally easy to grab at any zoom.
constexpr double GuideGrabPx = 10;
const QColor FallbackCanvas(0x69, 0x69, 0x69);
const QColor StrokeAdd = QColor::fromRgba(0x6E2E9E5B);
const QColor StrokeRemove = QColor::fromRgba(0x6ED03A3A);
const QColor CursorAdd(0x2E, 0x8B, 0x57);
const QColor CursorRemove(0xCD, 0x5C, 0x5C);

double Distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

}  // namespace

EditCanvas::EditCanvas(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Move events are needed without a pressed button too, for the brush ring and the cursor
    // shape.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 120);
}

void EditCanvas::SetSource(const QImage& source) {
    source_ = source;
    update();
}

void EditCanvas::SetMasterWidth(double width) {
    masterWidth_ = width;
}

void EditCanvas::SetMode(EditMode mode) {
    mode_ = mode;
    update();
}

void EditCanvas::SetBrushRadius(double radius) {
    brushRadius_ = radius;
    update();
}

void EditCanvas::SetBrushAdd(bool add) {
    brushAdd_ = add;
    update();
}

void EditCanvas::SetCrownY(double y) {
    crownY_ = y;
    update();
}

void EditCanvas::SetChinY(double y) {
    chinY_ = y;
    update();
}

void EditCanvas::SetEyeY(double y) {
    eyeY_ = y;
    update();
}

// The largest centred rectangle with the picture's aspect. A 600 x 800 source in a 300 x 300
// widget has the factor 0.375 and lies at (37.5, 0), 225 wide and 300 high.
QRectF EditCanvas::ImageRect() const {
    if (source_.isNull()) return {};
    const double pw = source_.width(), ph = source_.height();
    const double f = std::min(width() / pw, height() / ph);
    const double w = pw * f, h = ph * f;
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

// Widget pixels per master pixel, taken from the width alone, so the shown source must have the
// master's aspect. With the 225 pixel wide picture and a master 1200 wide it is 0.1875. Written as
// a negated comparison, the test also catches NaN, and the fallback 1 keeps ToMaster from dividing
// by zero.
double EditCanvas::Scale() const {
    if (source_.isNull() || !(masterWidth_ > 0)) return 1;
    return ImageRect().width() / masterWidth_;
}

// The inverse of ViewY for the vertical part: widget point (150, 150) in the example above becomes
// (600, 800). Points beside the picture give values below zero or beyond the master size, as
// nothing is clamped here.
QPointF EditCanvas::ToMaster(QPointF view) const {
    const QRectF rect = ImageRect();
    const double scale = Scale();
    return {(view.x() - rect.x()) / scale, (view.y() - rect.y()) / scale};
}

double EditCanvas::ViewY(double masterY) const {
    return ImageRect().y() + masterY * Scale();
}

bool EditCanvas::GuideHit::Near() const {
    // A guide that is not set is never near, and then neither guide can be grabbed.
    if (std::isnan(Crown) || std::isnan(Chin)) return false;
    return std::min(Crown, Chin) <= GuideGrabPx;
}

// Looks at the height alone, so a guide can be grabbed anywhere along the canvas width. An unset
// guide is NaN, and its distance stays NaN, which Near relies on.
EditCanvas::GuideHit EditCanvas::HitGuides(QPointF p) const {
    return {std::abs(p.y() - ViewY(crownY_)), std::abs(p.y() - ViewY(chinY_))};
}

// ---- drawing ----------------------------------------------------------------

void EditCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Theme* theme = Theme::Current();
    // The widget is marked as opaque, so Qt does not clear it first; this fill has to cover the
    // whole area.
    painter.fillRect(rect(), theme ? (*theme)[ThemeKey::Canvas] : FallbackCanvas);
    if (source_.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF image = ImageRect();
    painter.drawImage(image, source_, QRectF(source_.rect()));
    painter.setRenderHint(QPainter::Antialiasing);
    PaintGuides(painter, image);
    PaintStroke(painter);
    PaintCursor(painter);
}

void EditCanvas::PaintGuides(QPainter& painter, const QRectF& rect) const {
    QPen pen(QColor::fromRgba(GuideColor));
    if (mode_ == EditMode::Guides) {
        pen.setWidthF(2);
    } else {
        pen.setWidthF(1);
        // Dash lengths count in pen widths, so at width 1 these are 4 pixels of line and 3 of gap.
        pen.setDashPattern({4, 3});
        pen.setDashOffset(0);
    }
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const auto line = [&](double y, const QString& label) {
        if (std::isnan(y)) return;
        const double vy = ViewY(y);
        painter.setPen(pen);
        painter.drawLine(QPointF(rect.x(), vy), QPointF(rect.x() + rect.width(), vy));
        const double textWidth = metrics.horizontalAdvance(label);
        painter.fillRect(QRectF(rect.x() + 4, vy - 15, textWidth + 6, 14), Qt::white);
        painter.setPen(QColor::fromRgba(GuideColor));
        painter.drawText(QRectF(rect.x() + 7, vy - 15, textWidth + 2, 14), Qt::AlignLeft | Qt::AlignVCenter, label);
    };
    // While a guide is dragged, its line follows the pointer and the stored value waits. With no
    // drag the optional is empty and equals neither name, so the stored values are drawn.
    line(dragGuide_ == QStringLiteral("crown") ? dragY_ : crownY_, QStringLiteral("Tepe"));
    line(eyeY_, QStringLiteral("Göz çizgisi"));
    line(dragGuide_ == QStringLiteral("chin") ? dragY_ : chinY_, QStringLiteral("Çene"));
}

// Samples are already widget points; only the radius, kept in master pixels, needs scaling. The
// circles are painted one by one in a translucent colour, so overlaps look denser.
void EditCanvas::PaintStroke(QPainter& painter) const {
    if (strokePoints_.empty()) return;
    const double r = brushRadius_ * Scale();
    painter.setPen(Qt::NoPen);
    painter.setBrush(brushAdd_ ? StrokeAdd : StrokeRemove);
    for (const QPointF& p : strokePoints_)
        painter.drawEllipse(QRectF(p.x() - r, p.y() - r, 2 * r, 2 * r));
}

void EditCanvas::PaintCursor(QPainter& painter) const {
    if (!hover_ || (mode_ != EditMode::Brush && mode_ != EditMode::Spot)) return;
    // The spot ring has half the brush radius but at least 4 pixels, so it stays visible on a
    // strongly reduced picture.
    const double r = mode_ == EditMode::Brush ? Scale() * brushRadius_ : std::max(4.0, Scale() * brushRadius_ * 0.5);
    const QColor inner = mode_ == EditMode::Spot ? QColor::fromRgba(GuideColor) : brushAdd_ ? CursorAdd : CursorRemove;
    painter.setBrush(Qt::NoBrush);
    // The wider white ring under the coloured one keeps the cursor visible on dark and light areas
    // alike.
    painter.setPen(QPen(Qt::white, 2.5));
    painter.drawEllipse(*hover_, r, r);
    painter.setPen(QPen(inner, 1.2));
    painter.drawEllipse(*hover_, r, r);
}

// ---- pointer ----------------------------------------------------------------

void EditCanvas::mousePressEvent(QMouseEvent* event) {
    if (source_.isNull() || event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    const QPointF p = event->position();
    switch (mode_) {
        case EditMode::Brush:
            strokePoints_.clear();
            strokePoints_.push_back(p);  // Qt keeps the pointer here until the release
            break;
        case EditMode::Spot: {
            const QPointF m = ToMaster(p);
            emit SpotClicked(m.x(), m.y());
            break;
        }
        case EditMode::Guides: {
            const GuideHit hit = HitGuides(p);
            if (hit.Near()) {
                // At equal distance the crown wins. The line moves to the pointer at once, so a
                // click without any movement still reports a new position on release.
                dragGuide_ = hit.Crown <= hit.Chin ? QStringLiteral("crown") : QStringLiteral("chin");
                dragY_ = ToMaster(p).y();
            }
            break;
        }
        case EditMode::View: break;
    }
    update();
}

void EditCanvas::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    hover_ = p;
    // With mouse tracking, moves also arrive without a button, so a non-empty list is what marks a
    // running stroke. Samples closer than a quarter radius are dropped: radius 40 at scale 0.5
    // gives a spacing of 5 pixels, and 2 is the least.
    if (mode_ == EditMode::Brush && !strokePoints_.empty() &&
        Distance(strokePoints_.back(), p) >= std::max(2.0, Scale() * brushRadius_ * 0.25))
        strokePoints_.push_back(p);
    if (dragGuide_) dragY_ = ToMaster(p).y();
    FollowCursor(p);
    update();
}

void EditCanvas::FollowCursor(QPointF p) {
    // A running drag keeps the resize cursor even when the pointer is far from both lines.
    if (mode_ == EditMode::Guides && !source_.isNull() && (dragGuide_ || HitGuides(p).Near()))
        setCursor(Qt::SizeVerCursor);
    else if (mode_ == EditMode::Brush || mode_ == EditMode::Spot)
        setCursor(Qt::CrossCursor);
    else
        unsetCursor();
}

void EditCanvas::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (mode_ == EditMode::Brush && !strokePoints_.empty()) {
        // Flat pairs x0, y0, x1, y1 and so on in master pixels, the same unit as the radius sent
        // with them.
        std::vector<float> points;
        points.reserve(strokePoints_.size() * 2);
        for (const QPointF& p : strokePoints_) {
            const QPointF m = ToMaster(p);
            points.push_back(static_cast<float>(m.x()));
            points.push_back(static_cast<float>(m.y()));
        }
        // Cleared before the signal, so a slot that repaints or calls back into the canvas finds
        // no stroke in progress.
        strokePoints_.clear();
        emit StrokeCompleted(points, brushRadius_, brushAdd_);
    }
    // A stroke begun in another mode is not sent; its samples go with the release.
    strokePoints_.clear();
    if (dragGuide_) {
        // The name is copied because the drag ends before the signal goes out. From then on the
        // line is drawn from the stored value, so the receiver must call the setter for the guide
        // to stay where it was dropped.
        const QString name = *dragGuide_;
        dragGuide_.reset();
        emit GuideMoved(name, dragY_);
    }
    update();
}

void EditCanvas::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Removes the brush ring when the pointer leaves; a stroke or drag in progress is kept until
    // the release.
    hover_.reset();
    update();
}

}  // namespace velmaro::ui
