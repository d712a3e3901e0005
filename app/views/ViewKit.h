#pragma once

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QMargins>
#include <QString>
#include <QVariant>

class QScrollArea;

namespace velmaro::ui {

// A text property that may be "none": unset, a null variant or a null text.
bool IsSet(const QVariant& value);
bool IsNonEmpty(const QVariant& value);

enum class When { True, False, Set, NonEmpty };
void BindVisible(QWidget* widget, QObject* source, const char* property, When when);
// The style class is present exactly while the property is true.
void BindClass(QWidget* widget, QObject* source, const char* property, const QString& name);

// Layouts without margins unless given.
QVBoxLayout* Column(QWidget* host, int spacing, QMargins margins = {});
QHBoxLayout* RowOf(QWidget* host, int spacing, QMargins margins = {});
// A frame with style classes.
QFrame* Box(const QString& classes);
// A text that wraps at the label's width, by default as a caption.
QLabel* Wrapped(const QString& text, const QString& classes = QStringLiteral("cap"));
// A frameless area that scrolls its content up and down, never sideways.
QScrollArea* Scrolled(QWidget* content);

// The key caps of the bar's buttons give way while the bar is too narrow to
// show them beside every button's text; the texts are never cut for a key hint.
void KeyCapsGiveWay(QWidget* bar);

// A one-line text cut with an ellipsis when it is wider than the label.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(int maxWidth = QWIDGETSIZE_MAX);
    void SetFullText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();
    QString full_;
};

// An elided label bound to a property.
ElidedLabel* BoundElided(QObject* source, const char* property, const QString& classes = {},
                         int maxWidth = QWIDGETSIZE_MAX);

}  // namespace velmaro::ui
