#pragma once

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <optional>

namespace velmaro::ui {

// The theme colour under a key ("VlPhoto"), or the given colour when there is
// no theme or no such key. Read at paint time, so a theme change shows at the
// next paint.
QColor ThemeColor(const QString& key, const QColor& fallback);

// A picture in a box of the theme's photo colour: the whole image scaled to
// fill the box (cropping the overflow), or to fit it (keeping all of it).
class PhotoBox : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Fill, Fit };
    explicit PhotoBox(Mode mode, QWidget* parent = nullptr);
    void SetImage(const QImage& image);
    const QImage& Image() const { return image_; }
    // Rounded top and bottom corners.
    void SetRadii(double top, double bottom);
    // The box's background key ("VlPhoto", "VlCanvas"); empty for none.
    void SetBackgroundKey(const QString& key) { backgroundKey_ = key; }
    // A fitted picture on an opaque white sheet with a frame of the border colour.
    void SetSheet(bool on) { sheet_ = on; }
    // A point of the picture, as shares of its width and height, that a filled box
    // centres as far as the picture reaches (a face in a full-length photo); none
    // centres the picture.
    void SetFocus(std::optional<QPointF> share);
    // Where the picture is drawn inside the box.
    QRectF ImageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Mode mode_;
    QImage image_;
    double top_ = 0, bottom_ = 0;
    QString backgroundKey_ = QStringLiteral("VlPhoto");
    bool sheet_ = false;
    std::optional<QPointF> focus_;
};

// A thin bar from 0 to 100 in a level's colour on the second surface colour.
class ScoreBar : public QWidget {
    Q_OBJECT
public:
    explicit ScoreBar(QWidget* parent = nullptr);
    void SetValue(double value, const QString& level);
    double Value() const { return value_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double value_ = 0;
    QString level_;
};

// A text in a level's colour ("green", "red" …) that follows the theme.
class LevelLabel : public QLabel {
    Q_OBJECT
public:
    // style: the label's own rules besides the colour ("font-size:32px;").
    explicit LevelLabel(QString style = {}, QWidget* parent = nullptr);
    void SetLevel(const QString& level);

private:
    void Restyle();
    QString style_;
    QString level_;
};

}  // namespace velmaro::ui
