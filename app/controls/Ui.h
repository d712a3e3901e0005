#pragma once

#include <QMargins>
#include <QPushButton>
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>

class QFrame;
class QLabel;
class QWidget;

namespace velmaro::ui {

// A button whose content is a row of widgets (a text and a key cap) instead of
// a plain text; it is as large as that row.
class RowButton : public QPushButton {
    Q_OBJECT
public:
    explicit RowButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The row's side margins follow the button's classes (the sheet's padding
    // applies to a plain text only).
    void FitPaddingToClasses();

protected:
    bool event(QEvent* event) override;
};

// Builders of the windows made in code. Each returns a new widget without a
// parent; classes are space-separated style classes (see SetClasses).
namespace Ui {

// A vertically centred text; size in pixels and weight (500, 600 …) only when given.
QLabel* T(const QString& text, const QString& classes = {}, std::optional<int> size = std::nullopt,
          std::optional<int> weight = std::nullopt, bool wrap = false);
// A button running action on click. With a key hint its content is the text
// followed, 8 apart, by a key cap holding the hint.
QPushButton* B(const QString& text, std::function<void()> action, const QString& classes = {},
               const QString& keyHint = {});
// A key cap ("kbd") holding text.
QFrame* Kbd(const QString& text);
// Stacks: the children in order, spacing apart, at their natural size.
QWidget* Row(int spacing, std::initializer_list<QWidget*> children);
QWidget* Col(int spacing, std::initializer_list<QWidget*> children);
// A framed "panel" around child, 12 on every side unless padding is given.
QFrame* Panel(QWidget* child, std::optional<QMargins> padding = std::nullopt);
// A level badge: a "gate" pill of the level's colours ("green", "red" …) holding text.
QFrame* Gate(const QString& text, const QString& level);

}  // namespace Ui
}  // namespace velmaro::ui
