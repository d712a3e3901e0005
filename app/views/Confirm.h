#pragma once

#include <QString>

class QWidget;

namespace velmaro::ui {

// The modal yes/no question of the program.
class Confirm {
public:
    // Shows the question over owner and waits: true only when the operator
    // pressed the OK button. Escape, "Vazgeç" and the window's own close button
    // answer false. No button answers Enter, so a dangerous action (danger:
    // the OK text in red) cannot be confirmed by a stray key press.
    static bool Ask(QWidget* owner, const QString& title, const QString& message, const QString& okText, bool danger);
};

}  // namespace velmaro::ui
