/*
 * Builds small widgets in code: texts, buttons, key caps, rows, columns, panels and badges. The
 * builders share two helpers, one that strips a layout's margins and one that stacks children, and
 * they leave most of the look to style classes. A button with a key hint becomes a RowButton,
 * which holds its text and key cap in a layout and takes its size from that layout. Its padding
 * depends on its classes, so it is fitted again after they are set.
 */
#include "app/controls/Ui.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "app/controls/Classes.h"

namespace velmaro::ui {
namespace {

QBoxLayout* Bare(QBoxLayout* layout, int spacing) {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget* Stack(QBoxLayout* layout, int spacing, std::initializer_list<QWidget*> children) {
    auto* host = new QWidget;
    // The layout is installed before the children are added, so each child gets host as its parent
    // on being added.
    host->setLayout(Bare(layout, spacing));
    const bool horizontal = layout->direction() == QBoxLayout::LeftToRight;
    for (QWidget* child : children) {
        // Without the alignment, a child in a row could be stretched to the height of the tallest
        // one.
        if (horizontal)
            layout->addWidget(child, 0, Qt::AlignVCenter);
        else
            layout->addWidget(child);
    }
    // The stretch takes the space left over, which keeps the children together at the start.
    layout->addStretch(1);
    return host;
}

}  // namespace

RowButton::RowButton(QWidget* parent) : QPushButton(parent) {
    auto* row = new QHBoxLayout(this);
    Bare(row, 8);
    FitPaddingToClasses();
}

QSize RowButton::sizeHint() const {
    // The button's own text is empty here, so the size comes from the row, while a minimum height
    // set on the button still counts.
    const QSize content = layout()->sizeHint();
    return {content.width(), std::max(content.height(), minimumHeight())};
}

QSize RowButton::minimumSizeHint() const {
    return sizeHint();
}

bool RowButton::event(QEvent* event) {
    // The content's size changes with it (a bolder font under a class, a part
    // shown or hidden); the button's own size must follow, or its text is cut.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QPushButton::event(event);
}

void RowButton::FitPaddingToClasses() {
    // The primary class is tested first, so a button with both classes gets 20 at each side, not
    // 10.
    const int side = HasClass(this, QStringLiteral("primary")) ? 20 : HasClass(this, QStringLiteral("sm")) ? 10 : 14;
    layout()->setContentsMargins(side, 0, side, 0);
    updateGeometry();
}

QLabel* Ui::T(const QString& text, const QString& classes, std::optional<int> size, std::optional<int> weight,
              bool wrap) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(wrap);
    QString own;
    if (size) own += QStringLiteral("font-size:%1px;").arg(*size);
    if (weight) own += QStringLiteral("font-weight:%1;").arg(*weight);
    // Only the given values go into the label's own sheet; whatever is left out stays with the
    // style classes.
    if (!own.isEmpty()) label->setStyleSheet(own);
    if (!classes.isEmpty()) SetClasses(label, classes);
    return label;
}

QFrame* Ui::Kbd(const QString& text) {
    auto* cap = new QFrame;
    auto* row = Bare(new QHBoxLayout(cap), 0);
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label);
    cap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    SetClasses(cap, QStringLiteral("kbd"));
    return cap;
}

QPushButton* Ui::B(const QString& text, std::function<void()> action, const QString& classes, const QString& keyHint) {
    QPushButton* button = nullptr;
    if (keyHint.isEmpty()) {
        button = new QPushButton(text);
    } else {
        auto* rowButton = new RowButton;
        // The text sits in a child label, so the button needs it as its accessible name.
        rowButton->setAccessibleName(text);
        rowButton->layout()->addWidget(T(text));
        rowButton->layout()->addWidget(Kbd(keyHint));
        button = rowButton;
    }
    // In a dialog, an auto-default button could be triggered by the Enter key.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    if (!classes.isEmpty()) SetClasses(button, classes);
    // The constructor fitted the padding before any class was set, which gave 14.
    if (auto* rowButton = qobject_cast<RowButton*>(button)) rowButton->FitPaddingToClasses();
    // Calling an empty function would throw, so nothing is connected without an action. The lambda
    // drops the checked flag that clicked passes.
    if (action) QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

QWidget* Ui::Row(int spacing, std::initializer_list<QWidget*> children) {
    return Stack(new QHBoxLayout, spacing, children);
}

QWidget* Ui::Col(int spacing, std::initializer_list<QWidget*> children) {
    return Stack(new QVBoxLayout, spacing, children);
}

QFrame* Ui::Panel(QWidget* child, std::optional<QMargins> padding) {
    auto* panel = new QFrame;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(padding.value_or(QMargins(12, 12, 12, 12)));
    layout->setSpacing(0);
    layout->addWidget(child);
    SetClasses(panel, QStringLiteral("panel"));
    return panel;
}

QFrame* Ui::Gate(const QString& text, const QString& level) {
    auto* gate = new QFrame;
    auto* row = Bare(new QHBoxLayout(gate), 0);
    row->addWidget(T(text));
    // The fixed policy keeps the badge at the size of its text when a layout has room to spare.
    gate->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    SetClasses(gate, QStringLiteral("gate ") + level);
    return gate;
}

}  // namespace velmaro::ui
