/*
 * Paints pictures, score bars and level texts in the colours of the current theme. The setters of
 * the two painted widgets store their values and request a repaint; colours are looked up during
 * painting, with a fallback when the theme lacks them. The label has its colour written into a
 * style sheet instead, so it must rebuild that text whenever the level or the theme changes.
 */
#include "app/controls/Painted.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/styles/Levels.h"
#include "app/styles/Theme.h"

namespace velmaro::ui {

QColor ThemeColor(const QString& key, const QColor& fallback) {
    const Theme* theme = Theme::Current();
    if (!theme) return fallback;
    return theme->Colors().Find(key).value_or(fallback);
}

PhotoBox::PhotoBox(Mode mode, QWidget* parent) : QWidget(parent), mode_(mode) {}

void PhotoBox::SetImage(const QImage& image) {
    image_ = image;
    update();
}

void PhotoBox::SetRadii(double top, double bottom) {
    top_ = top;
    bottom_ = bottom;
    update();
}

void PhotoBox::SetFocus(std::optional<QPointF> share) {
    focus_ = share;
    update();
}

QRectF PhotoBox::ImageRect() const {
    if (image_.isNull() || width() < 1 || height() < 1) return {};
    const double sx = width() / static_cast<double>(image_.width());
    const double sy = height() / static_cast<double>(image_.height());
    // A 400x200 picture in a 100x100 box gives the scales 0.25 and 0.5. Fill takes 0.5 and draws
    // 200x100, cropping the sides; Fit takes 0.25 and draws 100x50.
    const double k = mode_ == Mode::Fill ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF size(image_.width() * k, image_.height() * k);
    QPointF at((width() - size.width()) / 2, (height() - size.height()) / 2);
    // With that filled 200x100 picture and a focus x of 0.9, the left edge would go to 50 - 180 =
    // -130; the clamp stops it at -100, where the right edges of picture and box meet.
    if (mode_ == Mode::Fill && focus_) {
        // The focus to the middle, but the picture still covers the whole box.
        at.setX(std::clamp(width() / 2.0 - focus_->x() * size.width(), width() - size.width(), 0.0));
        at.setY(std::clamp(height() / 2.0 - focus_->y() * size.height(), height() - size.height(), 0.0));
    }
    return {at, size};
}

void PhotoBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    QPainterPath clip;
    const double t = top_, b = bottom_;
    clip.moveTo(box.left() + t, box.top());
    clip.lineTo(box.right() - t, box.top());
    // Each corner is a curve pulled towards the box's own corner; a radius of 0 leaves it square.
    // The clip has to be set before anything is filled or drawn.
    clip.quadTo(box.topRight(), QPointF(box.right(), box.top() + t));
    clip.lineTo(box.right(), box.bottom() - b);
    clip.quadTo(box.bottomRight(), QPointF(box.right() - b, box.bottom()));
    clip.lineTo(box.left() + b, box.bottom());
    clip.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - b));
    clip.lineTo(box.left(), box.top() + t);
    clip.quadTo(box.topLeft(), QPointF(box.left() + t, box.top()));
    painter.setClipPath(clip);
    if (!backgroundKey_.isEmpty()) painter.fillRect(box, ThemeColor(backgroundKey_, Lv::Fallback));
    const QRectF target = ImageRect();
    if (target.isEmpty()) return;
    if (sheet_) {
        // The sheet is paper: white in both themes, framed by the border colour.
        painter.fillRect(target, Qt::white);
        painter.drawImage(target, image_);
        painter.setPen(QPen(ThemeColor(QStringLiteral("VlBorder"), Lv::Fallback), 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen straddles its path, so moving the path out by half a pixel puts the
        // frame around the picture, not over its edge.
        painter.drawRect(target.adjusted(-0.5, -0.5, 0.5, 0.5));
        return;
    }
    painter.drawImage(target, image_);
}

ScoreBar::ScoreBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(4);
    setMinimumWidth(20);
}

void ScoreBar::SetValue(double value, const QString& level) {
    // The clamp keeps the coloured part within the bar: 150 is drawn as 100.
    value_ = std::clamp(value, 0.0, 100.0);
    level_ = level;
    update();
}

void ScoreBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeColor(QStringLiteral("VlSurface2"), Lv::Fallback));
    painter.drawRoundedRect(rect(), 2, 2);
    painter.setBrush(Lv::Brush(level_));
    painter.drawRoundedRect(QRectF(0, 0, width() * value_ / 100.0, height()), 2, 2);
}

LevelLabel::LevelLabel(QString style, QWidget* parent) : QLabel(parent), style_(std::move(style)) {
    setTextFormat(Qt::PlainText);
    if (Theme* theme = Theme::Current()) connect(theme, &Theme::Changed, this, &LevelLabel::Restyle);
    Restyle();
}

void LevelLabel::SetLevel(const QString& level) {
    level_ = level;
    Restyle();
}

void LevelLabel::Restyle() {
    // The colour is appended directly, so a non-empty style_ has to end with a semicolon.
    setStyleSheet(style_ + QStringLiteral("color:") + Lv::Brush(level_).name(QColor::HexArgb) + QLatin1Char(';'));
}

}  // namespace velmaro::ui
