#pragma once

#include <QObject>
#include <optional>
#include <string>

#include "app/styles/Palette.h"

namespace velmaro::ui {

// What the operator asked for: a fixed variant, or whatever the desktop uses.
enum class ThemeRequest { System, Light, Dark };

// "dark" and "light" exactly (case-sensitive); any other text, an empty one
// included, and none follow the desktop.
ThemeRequest ThemeRequestOf(const std::optional<std::string>& text);
// The theme text of a run: the command line's when it was given (even empty),
// else the settings file's.
std::optional<std::string> ThemeTextOf(const std::optional<std::string>& commandLine,
                                       const std::optional<std::string>& settings);

// The active theme of the application: the requested variant, the desktop's
// own variant (used while the request is System), and the palette that
// follows from both. One instance lives with the application; code that draws
// reads it at paint time, and the style sheet is rebuilt on Changed.
class Theme : public QObject {
    Q_OBJECT
public:
    explicit Theme(QObject* parent = nullptr);
    ~Theme() override;

    // The newest instance alive (the application's), or null before one exists.
    static Theme* Current();

    ThemeRequest Request() const { return request_; }
    ThemeVariant Variant() const;
    bool IsDark() const { return Variant() == ThemeVariant::Dark; }
    const Palette& Colors() const { return Palette::Of(Variant()); }
    QColor operator[](ThemeKey key) const { return Colors()[key]; }

    void SetRequest(ThemeRequest request);
    // The desktop's light/dark setting; light until the desktop says otherwise.
    void SetSystemDark(bool dark);

signals:
    // The variant in use changed.
    void Changed();

private:
    void Apply(ThemeRequest request, bool systemDark);

    Theme* previous_;
    ThemeRequest request_ = ThemeRequest::System;
    bool systemDark_ = false;
};

}  // namespace velmaro::ui
