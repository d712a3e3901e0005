/*
 * Builds a question dialog on the stack, runs it modally and returns whether its OK button was
 * pressed.
 */
#include "app/views/Confirm.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include "app/controls/Ui.h"

namespace velmaro::ui {

bool Confirm::Ask(QWidget* owner, const QString& title, const QString& message, const QString& okText, bool danger) {
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("Confirm"));
    dialog.setWindowTitle(title);
    auto* content = new QVBoxLayout(&dialog);
    content->setContentsMargins(20, 20, 20, 20);
    content->setSpacing(16);
    content->addWidget(Ui::T(title, QStringLiteral("h")));
    content->addWidget(Ui::T(message, {}, std::nullopt, std::nullopt, true));
    bool answer = false;
    QPushButton* cancel = Ui::B(
        QStringLiteral("Vazgeç"), [&dialog] { dialog.reject(); }, {}, QStringLiteral("Esc"));
    cancel->setObjectName(QStringLiteral("Cancel"));
    QPushButton* ok = Ui::B(
        okText,
        [&dialog, &answer] {
            // The answer is set before accept ends the dialog. Both button handlers refer to local
            // variables, which is sound because exec returns before those go out of scope.
            answer = true;
            dialog.accept();
        },
        danger ? QStringLiteral("danger") : QStringLiteral("primary"));
    ok->setObjectName(QStringLiteral("Ok"));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    content->addLayout(buttons);
    // 480 wide, as high as the wrapped message needs.
    constexpr int Width = 480;
    // The message wraps, so its height depends on the width: the layout is asked for the height at
    // 480. It must be filled completely by now, or the fixed size would leave out what is added
    // later.
    dialog.setFixedSize(Width, content->hasHeightForWidth() ? content->totalHeightForWidth(Width)
                                                            : content->totalSizeHint().height());
    dialog.exec();
    return answer;
}

}  // namespace velmaro::ui
