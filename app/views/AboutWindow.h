#pragma once

#include <QDialog>

namespace velmaro::ui {

// The about box: name, version and what the program is for.
class AboutWindow : public QDialog {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* owner = nullptr);

    // The program's version as major.minor.build; empty when it has none.
    static QString VersionText();
};

}  // namespace velmaro::ui
