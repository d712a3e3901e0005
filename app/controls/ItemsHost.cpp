/*
 * Keeps a box layout filled with one widget per object of a list; each change of the bound
 * property discards the old widgets and builds new ones.
 */
#include "app/controls/ItemsHost.h"

#include "app/controls/Binding.h"

namespace velmaro::ui {

ItemsHost::ItemsHost(QBoxLayout::Direction direction, int spacing, ItemView makeView, QWidget* parent)
    : QWidget(parent), layout_(new QBoxLayout(direction, this)), makeView_(std::move(makeView)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(spacing);
}

void ItemsHost::BindTo(QObject* source, const char* listProperty) {
    Bind(source, listProperty, this, [this](const QVariant& value) { Show(ObjectsOf(value)); });
}

void ItemsHost::Show(const QList<QObject*>& items) {
    while (QLayoutItem* old = layout_->takeAt(0)) {
        if (QWidget* widget = old->widget()) {
            // Deletion waits for the event loop, so the widget is hidden at once; deleting the
            // layout item does not delete its widget.
            widget->hide();
            widget->deleteLater();
        }
        delete old;
    }
    for (QObject* item : items)
        layout_->addWidget(makeView_(item));
}

}  // namespace velmaro::ui
