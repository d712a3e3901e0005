#pragma once

#include <QApplication>
#include <QIcon>
#include <QTemporaryDir>
#include <optional>
#include <string>

#include "app/styles/Theme.h"

namespace velmaro::ui {

// The application object of the main program. It owns the theme and keeps
// the style sheet in step with it, makes Inter the interface font, gives every
// window the program icon, and is the last stop for exceptions on the UI
// thread: one that leaves an event handler, slot, timer or posted call is
// logged as "UI HATASI: <text>" and the program goes on.
class App : public QApplication {
    Q_OBJECT
public:
    App(int& argc, char** argv);
    ~App() override;

    static App* Current();

    // After the toolkit is up: fonts, style sheet and icon, then the theme
    // variant from the theme text of the run (see ThemeTextOf). With
    // followDesktop the desktop's light/dark setting is read and followed
    // while the request is System.
    void Initialize(const std::optional<std::string>& themeText, bool followDesktop);

    Theme& CurrentTheme() { return theme_; }
    static QIcon ProgramIcon();

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void ApplyStyleSheet();

    Theme theme_;
    // The arrows and ticks the style sheet names, painted for this run.
    QTemporaryDir sheetImages_;
};

// Runs work on the UI thread's terms: an exception it throws is logged as
// "UI HATASI: …" and swallowed. For code the event loop calls without going
// through App::notify (direct signal connections from worker-side code).
template <typename Work>
void Guarded(Work&& work) noexcept;

void LogUiException() noexcept;

template <typename Work>
void Guarded(Work&& work) noexcept {
    try {
        work();
    } catch (...) {
        LogUiException();
    }
}

}  // namespace velmaro::ui
