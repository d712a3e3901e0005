/*
 * Sets up the application's look and catches what event handlers throw. Initialize loads the
 * fonts, sets the icon and the theme request, then builds the first style sheet; after that each
 * Changed signal of the theme runs ApplyStyleSheet again, which replaces palette and sheet
 * together. Events pass through notify, where an escaping exception is logged and the event counts
 * as not handled.
 */
#include "app/styles/App.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include "app/common/ExceptionText.h"
#include "app/common/Log.h"
#include "app/styles/StyleSheet.h"
#include "app/styles/SystemColorScheme.h"

namespace velmaro::ui {
namespace {

constexpr int ControlFontPixels = 14;

// The tabular-digit copy of Inter is made at build time and shipped beside the
// program (share/velmaro/fonts); a missing copy only costs equal digit widths.
void LoadNumberFont() {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/velmaro/fonts");
    for (const QString& name : QDir(dir).entryList({QStringLiteral("*.otf"), QStringLiteral("*.ttf")}))
        QFontDatabase::addApplicationFont(dir + QLatin1Char('/') + name);
}

QPixmap IconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& colors = Palette::Of(ThemeVariant::Light);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors[ThemeKey::Accent]);
    painter.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    QPainterPath mark;
    mark.moveTo(size * 0.24, size * 0.26);
    mark.lineTo(size * 0.5, size * 0.76);
    mark.lineTo(size * 0.76, size * 0.26);
    painter.setPen(QPen(colors[ThemeKey::OnAccent], size * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(mark);
    return pixmap;
}

}  // namespace

// Call it only from inside a catch block, since it reads the exception in flight. A failure while
// logging is dropped, because leaving a noexcept function would end the program.
void LogUiException() noexcept {
    try {
        app::Log::Write("UI HATASI: " + app::CurrentExceptionText());
    } catch (...) {
    }
}

App::App(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Velmaro"));
}

App::~App() = default;

App* App::Current() {
    return qobject_cast<App*>(QCoreApplication::instance());
}

void App::Initialize(const std::optional<std::string>& themeText, bool followDesktop) {
    // Must run before ApplyStyleSheet: the sheet asks the font database for the number family
    // while it is built, and would otherwise name plain Inter until the next rebuild.
    LoadNumberFont();
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(ControlFontPixels);
    setFont(font);
    setWindowIcon(ProgramIcon());
    theme_.SetRequest(ThemeRequestOf(themeText));
    ApplyStyleSheet();
    // The direct call above makes the first sheet whether or not SetRequest emits Changed; from
    // here on the signal does it.
    connect(&theme_, &Theme::Changed, this, &App::ApplyStyleSheet);
    if (followDesktop) new SystemColorScheme(theme_);
}

QIcon App::ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(IconPixmap(size));
    return icon;
}

void App::ApplyStyleSheet() {
    setPalette(ToolkitPaletteFor(theme_.Colors()));
    setStyleSheet(StyleSheetFor(theme_.Colors(), sheetImages_.path()));
}

bool App::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        LogUiException();
        return false;
    }
}

}  // namespace velmaro::ui
