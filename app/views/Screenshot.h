#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace velmaro::ui {

// Pictures of windows for the record of a scripted run.
class Screenshot {
public:
    // width + "x" + height + "-" + ("koyu" | "acik") + "-" + counter (at least
    // two digits) + "-" + name + ".png".
    static QString FileName(int width, int height, bool dark, int counter, const QString& name);

    // The window as it is laid out, one pixel per device-independent pixel at
    // 96 dpi, whatever the screen's scaling.
    static QImage Render(QWidget* window);

    // Renders window and writes it as PNG under folder/fileName; the full
    // path. A failed write is an IoError.
    static QString Write(QWidget* window, const QString& folder, const QString& fileName);
};

}  // namespace velmaro::ui
