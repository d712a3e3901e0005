#pragma once

#include <QApplication>
#include <QBoxLayout>
#include <QColor>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "app/controls/Classes.h"
#include "app/styles/App.h"

namespace velmaro::ui::testing {

// The one application object of the test binary, on the offscreen platform,
// light theme, not following the desktop.
inline App& TestApp() {
    static int argc = 1;
    static char name[] = "test_desktop";
    static char* argv[] = {name, nullptr};
    static App* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* created = new App(argc, argv);
        created->Initialize(std::string("light"), false);
        return created;
    }();
    return *app;
}

class DesktopTest : public ::testing::Test {
protected:
    DesktopTest() : app_(TestApp()) {}
    ~DesktopTest() override { app_.CurrentTheme().SetRequest(ThemeRequest::Light); }
    App& app_;
};

// The widget as it is drawn, one pixel per logical pixel.
inline QImage Drawn(QWidget* widget) {
    widget->ensurePolished();
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    widget->render(&image);
    return image;
}

// The key cap inside a widget (labels are frames too, so look for the class).
inline QFrame* KeyCapOf(QWidget* widget) {
    for (QFrame* frame : widget->findChildren<QFrame*>()) {
        if (HasClass(frame, "kbd")) return frame;
    }
    return nullptr;
}

// Colours equal within a small tolerance (anti-aliasing, blending).
inline bool Near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Every text shown in an area, with what cuts it: a one-line text wider than its
// label or button, or a wrapped text taller than its label.
inline QStringList CutTexts(QWidget* area) {
    QStringList cut;
    for (QLabel* label : area->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(area) || label->text().isEmpty() || label->width() <= 0) continue;
        const QRect room = label->contentsRect();
        const bool fits = label->wordWrap() ? label->heightForWidth(room.width()) <= room.height()
                                            : label->fontMetrics().horizontalAdvance(label->text()) <= room.width();
        if (!fits) cut << label->text();
    }
    for (QPushButton* button : area->findChildren<QPushButton*>()) {
        if (button->isVisibleTo(area) && button->width() < button->minimumSizeHint().width())
            cut << button->text() + button->accessibleName();
    }
    // A column or row pressed below its widgets' needs lays them over each other.
    for (QWidget* host : area->findChildren<QWidget*>()) {
        auto* box = qobject_cast<QBoxLayout*>(host->layout());
        if (!box || !host->isVisibleTo(area)) continue;
        const bool across = box->direction() == QBoxLayout::LeftToRight;
        QWidget* before = nullptr;
        for (int i = 0; i < box->count(); ++i) {
            QWidget* widget = box->itemAt(i)->widget();
            if (!widget || !widget->isVisibleTo(area)) continue;
            const bool overlaps = before && (across ? widget->geometry().left() <= before->geometry().right()
                                                    : widget->geometry().top() <= before->geometry().bottom());
            if (overlaps)
                cut << QStringLiteral("%1 over %2 in %3")
                           .arg(QLatin1String(widget->metaObject()->className()),
                                QLatin1String(before->metaObject()->className()), host->objectName());
            before = widget;
        }
    }
    return cut;
}

// The contrast ratio of two colours, 1 to 21, from their relative luminance.
inline double ContrastRatio(QColor a, QColor b) {
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace velmaro::ui::testing
