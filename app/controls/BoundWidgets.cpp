/*
 * Supplies small widgets and helpers that follow a view-model property or the theme. The Bind
 * helpers pass the widget as the binding's context, so the callback that captures it ends with it.
 * ColorByLevel redoes its style sheet on theme changes, while PictureBox looks up its frame colour
 * at each paint.
 */
#include "app/controls/BoundWidgets.h"

#include <QLabel>
#include <QPainter>

#include "app/controls/Binding.h"
#include "app/controls/Ui.h"
#include "app/styles/Levels.h"
#include "app/styles/Theme.h"

namespace velmaro::ui {

QLabel* BoundText(QObject* source, const char* property, const QString& classes, bool wrap, const QString& format) {
    QLabel* label = Ui::T({}, classes, std::nullopt, std::nullopt, wrap);
    Bind(source, property, label, [label, format](const QVariant& value) {
        const QString text = value.toString();
        // The format is copied because replace edits in place and the original is needed for the
        // next value.
        label->setText(format.isEmpty() ? text : QString(format).replace(QStringLiteral("{0}"), text));
    });
    return label;
}

void BindEnabled(QWidget* widget, QObject* source, const char* property) {
    Bind(source, property, widget, [widget](const QVariant& value) { widget->setEnabled(value.toBool()); });
}

void BindShown(QWidget* widget, QObject* source, const char* property) {
    Bind(source, property, widget, [widget](const QVariant& value) { widget->setVisible(value.toBool()); });
}

void ColorByLevel(QLabel* label, const QString& level) {
    const auto apply = [label, level] {
        const QColor color = Lv::Brush(level);
        label->setStyleSheet(QStringLiteral("color:%1; font-weight:700;").arg(color.name(QColor::HexArgb)));
    };
    apply();
    // The connection is made only if a theme exists at this moment, so create the theme before the
    // labels that should follow it.
    if (Theme* theme = Theme::Current()) QObject::connect(theme, &Theme::Changed, label, apply);
}

PictureBox::PictureBox(std::optional<ThemeKey> frame, QWidget* parent) : QWidget(parent), frame_(frame) {
    setMinimumSize(60, 60);
}

void PictureBox::SetImage(const QImage& image) {
    image_ = image;
    update();
}

// The inset leaves a pixel on each side for the frame. A 400 x 100 image in a framed 202 x 102
// widget has 200 x 100 to fill, so the factor is 0.5 and the picture is 200 x 50 at (1, 26).
QRectF PictureBox::PictureRect() const {
    if (image_.isNull()) return {};
    const int inset = frame_ ? 1 : 0;
    const double w = width() - 2 * inset, h = height() - 2 * inset;
    const double f = std::min(w / image_.width(), h / image_.height());
    const double pw = image_.width() * f, ph = image_.height() * f;
    return {(width() - pw) / 2, (height() - ph) / 2, pw, ph};
}

void PictureBox::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF picture = PictureRect();
    painter.drawImage(picture, image_, QRectF(image_.rect()));
    const Theme* theme = Theme::Current();
    if (!frame_ || !theme) return;
    painter.setPen(QPen((*theme)[*frame_], 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel outwards puts the one-pixel pen just outside the picture, so it covers none of
    // it.
    painter.drawRect(picture.adjusted(-0.5, -0.5, 0.5, 0.5));
}

}  // namespace velmaro::ui
