/*
 * Helpers for building widget views: layouts, scroll areas, labels, bindings from a source
 * property to a widget, and an event filter that hides a bar's key caps when space runs out. The
 * binding helpers hand Bind a callback that turns the QVariant into visibility, a style class or
 * text. Box, Scrolled and BoundElided return widgets without a parent, so the caller has to place
 * them.
 */
#include "app/views/ViewKit.h"

#include <QEvent>
#include <QScrollArea>

#include "app/controls/Binding.h"
#include "app/controls/Classes.h"
#include "app/controls/Ui.h"

namespace velmaro::ui {

namespace {

// The bar owns the fitter as its QObject parent, so the fitter goes with it. The bar needs a
// layout before its first resize or layout request, because Fit reads it unchecked.
class KeyCapFitter : public QObject {
public:
    explicit KeyCapFitter(QWidget* bar) : QObject(bar), bar_(bar) { bar->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == bar_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) Fit();
        return false;
    }

private:
    void Fit() {
        QList<QWidget*> caps;
        int capsWidth = 0;
        for (QFrame* frame : bar_->findChildren<QFrame*>()) {
            auto* button = qobject_cast<QWidget*>(frame->parent());
            if (!HasClass(frame, QStringLiteral("kbd")) || !button || !button->layout()) continue;
            caps << frame;
            // The layout's minimum leaves out hidden caps, so their width and gap are added back;
            // otherwise hiding them would lower the need and bring them straight back. With a
            // minimum of 300 px and two hidden caps of 20 px plus 6 px spacing, they return at 352
            // px.
            if (frame->isHidden()) capsWidth += frame->sizeHint().width() + button->layout()->spacing();
        }
        const int needed = bar_->layout()->minimumSize().width() + capsWidth;
        const bool show = bar_->width() >= needed;
        // Changing a cap's visibility causes another layout request and so another Fit; touching
        // only caps in the wrong state lets that end.
        for (QWidget* cap : caps)
            if (cap->isHidden() == show) cap->setVisible(show);
    }

    QWidget* bar_;
};

}  // namespace

void KeyCapsGiveWay(QWidget* bar) {
    new KeyCapFitter(bar);
}

bool IsSet(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return false;
    // In Qt 6 a variant holding a null QString is not itself null, so the text is asked too.
    // QString() is unset, while an empty but non-null text is set and only fails IsNonEmpty.
    if (value.metaType() == QMetaType::fromType<QString>()) return !value.toString().isNull();
    return true;
}

bool IsNonEmpty(const QVariant& value) {
    return IsSet(value) && !value.toString().isEmpty();
}

void BindVisible(QWidget* widget, QObject* source, const char* property, When when) {
    Bind(source, property, widget, [widget, when](const QVariant& value) {
        switch (when) {
            case When::True: widget->setVisible(value.toBool()); break;
            case When::False: widget->setVisible(!value.toBool()); break;
            case When::Set: widget->setVisible(IsSet(value)); break;
            case When::NonEmpty: widget->setVisible(IsNonEmpty(value)); break;
        }
    });
}

void BindClass(QWidget* widget, QObject* source, const char* property, const QString& name) {
    Bind(source, property, widget, [widget, name](const QVariant& value) { SetClass(widget, name, value.toBool()); });
}

QVBoxLayout* Column(QWidget* host, int spacing, QMargins margins) {
    auto* layout = new QVBoxLayout(host);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

QHBoxLayout* RowOf(QWidget* host, int spacing, QMargins margins) {
    auto* layout = new QHBoxLayout(host);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

QScrollArea* Scrolled(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

QFrame* Box(const QString& classes) {
    auto* box = new QFrame;
    if (!classes.isEmpty()) SetClasses(box, classes);
    return box;
}

QLabel* Wrapped(const QString& text, const QString& classes) {
    return Ui::T(text, classes, std::nullopt, std::nullopt, true);
}

ElidedLabel::ElidedLabel(int maxWidth) {
    setTextFormat(Qt::PlainText);
    setMaximumWidth(maxWidth);
    setMinimumWidth(0);
}

void ElidedLabel::SetFullText(const QString& text) {
    full_ = text;
    setToolTip(text);
    updateGeometry();
    Elide();
}

QSize ElidedLabel::sizeHint() const {
    // Measured from the full text, not the cut one, so a shortened label still asks for the room
    // to grow back. A 118 px text asks for 120 px, or 100 px under a maximum of 100.
    return {std::min(maximumWidth(), fontMetrics().horizontalAdvance(full_) + 2), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void ElidedLabel::Elide() {
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
}

ElidedLabel* BoundElided(QObject* source, const char* property, const QString& classes, int maxWidth) {
    auto* label = new ElidedLabel(maxWidth);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (!classes.isEmpty()) SetClasses(label, classes);
    Bind(source, property, label, [label](const QVariant& value) { label->SetFullText(value.toString()); });
    return label;
}

}  // namespace velmaro::ui
