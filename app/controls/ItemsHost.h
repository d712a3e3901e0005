#pragma once

#include <QBoxLayout>
#include <QWidget>
#include <functional>

namespace velmaro::ui {

// A row or column of widgets made from a list property of a view-model, one
// per item, rebuilt whenever the list changes. The item widgets bind to their
// item by name like any view.
class ItemsHost : public QWidget {
    Q_OBJECT
public:
    using ItemView = std::function<QWidget*(QObject* item)>;

    ItemsHost(QBoxLayout::Direction direction, int spacing, ItemView makeView, QWidget* parent = nullptr);

    // Shows the items of source's list property and follows its changes.
    void BindTo(QObject* source, const char* listProperty);
    void Show(const QList<QObject*>& items);

private:
    QBoxLayout* layout_;
    ItemView makeView_;
};

}  // namespace velmaro::ui
