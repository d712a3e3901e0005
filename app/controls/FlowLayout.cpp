/*
 * Places widgets left to right at their size hints and starts a new line when the next one would
 * cross the right edge. One pass, Arrange, both measures and places, so the height reported for a
 * width matches the placement made at that width. The layout owns its items and deletes them when
 * it goes.
 */
#include "app/controls/FlowLayout.h"

#include <QWidget>

namespace velmaro::ui {

FlowLayout::FlowLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

// The result is the full height with both margins, since y starts below the top one.
int FlowLayout::Arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), lineHeight = 0;
    for (QLayoutItem* item : items_) {
        if (const QWidget* widget = item->widget(); widget && widget->isHidden()) continue;
        const QSize hint = item->sizeHint();
        // right() is x + width - 1, hence the + 1. In width 100, items of 40, 40 and 30 wrap
        // before the third (80 + 30 > 100). An item wider than the area stays on a line that is
        // still empty.
        if (x + hint.width() > area.right() + 1 && lineHeight > 0) {
            x = area.x();
            y += lineHeight;
            lineHeight = 0;
        }
        if (place) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width();
        lineHeight = std::max(lineHeight, hint.height());
    }
    const QMargins m = contentsMargins();
    return y + lineHeight - rect.y() + m.bottom();
}

}  // namespace velmaro::ui
