/*
 * Paints the arrows and the tick as PNG files and hands back their paths for use in a style sheet.
 * The outline is given in logical units and the painter scales it up, so shapes and sizes here
 * must agree with each other, not with the pixel size.
 */
#include "app/styles/SheetImages.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace velmaro::ui {
namespace {

// Painted at twice the size it is shown (the sheet gives each mark its size),
// so it stays sharp on scaled screens.
constexpr qreal Scale = 2;

QPainterPath Outline(SheetMark mark) {
    QPainterPath path;
    switch (mark) {
        case SheetMark::Down:
            path.moveTo(0, 0);
            path.lineTo(8, 0);
            path.lineTo(4, 5);
            path.closeSubpath();
            break;
        case SheetMark::Up:
            path.moveTo(0, 5);
            path.lineTo(8, 5);
            path.lineTo(4, 0);
            path.closeSubpath();
            break;
        case SheetMark::Check:
            path.moveTo(2.5, 7);
            path.lineTo(5.5, 10);
            path.lineTo(11.5, 3.5);
            break;
    }
    return path;
}

QSize LogicalSize(SheetMark mark) {
    return mark == SheetMark::Check ? QSize(14, 14) : QSize(8, 5);
}

const char* Name(SheetMark mark) {
    switch (mark) {
        case SheetMark::Down: return "down";
        case SheetMark::Up: return "up";
        case SheetMark::Check: return "check";
    }
    return "mark";
}

}  // namespace

QString SheetImage(const QString& folder, SheetMark mark, const QColor& color) {
    const QString path = QStringLiteral("%1/%2-%3.png").arg(folder, QLatin1String(Name(mark)), color.name().mid(1));
    // Shape and colour are both in the name, as in "down-5a6075.png", so a mark painted for one
    // variant is found again when the theme switches back.
    if (QFileInfo::exists(path)) return path;
    QImage image(LogicalSize(mark) * Scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(Scale, Scale);
    if (mark == SheetMark::Check) {
        painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(Outline(mark));
    } else {
        painter.fillPath(Outline(mark), color);
    }
    // The painter must let go of the image before it is saved.
    painter.end();
    return image.save(path) ? path : QString();
}

}  // namespace velmaro::ui
