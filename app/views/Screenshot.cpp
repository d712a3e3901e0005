/*
 * Draws a window into an off-screen image with a fixed pixel ratio and resolution, and saves it as
 * PNG; a save that returns false becomes an exception.
 */
#include "app/views/Screenshot.h"

#include <QDir>
#include <QWidget>

#include "base/Errors.h"

namespace velmaro::ui {
namespace {
constexpr int DotsPerMeterAt96Dpi = 3780;  // 96 / 0.0254, rounded
}

QString Screenshot::FileName(int width, int height, bool dark, int counter, const QString& name) {
    return QStringLiteral("%1x%2-%3-%4-%5.png")
        .arg(width)
        .arg(height)
        .arg(dark ? QStringLiteral("koyu") : QStringLiteral("acik"))
        .arg(counter, 2, 10, QLatin1Char('0'))
        .arg(name);
}

QImage Screenshot::Render(QWidget* window) {
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    // The image takes its size in device-independent pixels, so at ratio 1 a 1120 × 720 window
    // gives a 1120 × 720 file.
    image.setDevicePixelRatio(1.0);
    image.setDotsPerMeterX(DotsPerMeterAt96Dpi);
    image.setDotsPerMeterY(DotsPerMeterAt96Dpi);
    // A new QImage holds undefined pixels; whatever the window leaves unpainted would show them.
    image.fill(Qt::transparent);
    window->render(&image);
    return image;
}

QString Screenshot::Write(QWidget* window, const QString& folder, const QString& fileName) {
    const QString path = QDir(folder).absoluteFilePath(fileName);
    if (!Render(window).save(path, "PNG")) throw IoError("ekran görüntüsü yazılamadı: " + path.toStdString());
    return path;
}

}  // namespace velmaro::ui
