/*
 * Shows three centred texts above one button that accepts the dialog; the constructor builds
 * everything, and the version line comes from a macro fixed at compile time.
 */
#include "app/views/AboutWindow.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/controls/Ui.h"

namespace velmaro::ui {

QString AboutWindow::VersionText() {
    return QStringLiteral(VELMARO_VERSION_TEXT);
}

AboutWindow::AboutWindow(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Velmaro Hakkında"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    // The window takes its size from the layout and cannot be resized by hand.
    column->setSizeConstraint(QLayout::SetFixedSize);
    const QList<QLabel*> texts = {
        Ui::T(QStringLiteral("Velmaro"), {}, 26, 600),
        Ui::T(QStringLiteral("Sürüm ") + VersionText(), QStringLiteral("cap")),
        Ui::T(QStringLiteral("Fotoğraf stüdyoları için biyometrik ve vesikalık fotoğraf yazılımı."), {}, std::nullopt,
              std::nullopt, true),
    };
    for (QLabel* text : texts) {
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text, 0, Qt::AlignHCenter);
    }
    // The long text wraps at this width: 380 less the two side margins of 24 leaves 332.
    texts.back()->setFixedWidth(380 - 48);
    QPushButton* ok = Ui::B(QStringLiteral("Tamam"), [this] { accept(); });
    ok->setObjectName(QStringLiteral("Ok"));
    column->addWidget(ok, 0, Qt::AlignHCenter);
}

}  // namespace velmaro::ui
