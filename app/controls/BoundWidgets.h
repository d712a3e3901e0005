#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/styles/Palette.h"

class QLabel;

namespace velmaro::ui {

// A plain text (never rich text: view-model texts may come from outside)
// showing the property; with a format, its "{0}" stands for the value.
QLabel* BoundText(QObject* source, const char* property, const QString& classes = {}, bool wrap = false,
                  const QString& format = {});
// Enabled or visible while the boolean property is true (false without a source).
void BindEnabled(QWidget* widget, QObject* source, const char* property);
void BindShown(QWidget* widget, QObject* source, const char* property);
// The text takes the colour of a level ("green", "yellow", "red", "accent",
// else muted ink) now and again at every change of the theme.
void ColorByLevel(QLabel* label, const QString& level);

// A picture fitted into the widget, aspect kept and centred, optionally with
// a one-pixel frame of a theme colour around the picture itself. Colours are
// read from the theme when it paints.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(std::optional<ThemeKey> frame = std::nullopt, QWidget* parent = nullptr);
    void SetImage(const QImage& image);
    const QImage& Image() const { return image_; }
    // Where the picture is drawn; empty without one.
    QRectF PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    std::optional<ThemeKey> frame_;
};

}  // namespace velmaro::ui
