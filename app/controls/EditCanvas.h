#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <limits>
#include <optional>
#include <vector>

#include "app/common/EditMode.h"

namespace velmaro::ui {

// The drawing surface of the review step: the master preview fitted into the
// widget, with the crown, eye and chin guides, and pointer input turned into
// edits of the master copy: brush strokes, spot clicks and guide moves. It
// never changes a picture itself; every edit leaves as a signal in pixels of
// the full-resolution master, and a new preview comes back through SetSource.
class EditCanvas : public QWidget {
    Q_OBJECT
public:
    using EditMode = app::EditMode;
    static constexpr double NotSet = std::numeric_limits<double>::quiet_NaN();
    // The guides are drawn in this colour in both themes, so they read the
    // same on the photo whatever the window looks like.
    static constexpr QRgb GuideColor = 0xFF1F3FA6;

    explicit EditCanvas(QWidget* parent = nullptr);

    void SetSource(const QImage& source);
    void SetMasterWidth(double width);
    void SetMode(EditMode mode);
    void SetBrushRadius(double radius);
    void SetBrushAdd(bool add);
    void SetCrownY(double y);
    void SetChinY(double y);
    void SetEyeY(double y);

    const QImage& Source() const { return source_; }
    EditMode Mode() const { return mode_; }
    double BrushRadius() const { return brushRadius_; }
    bool BrushAdd() const { return brushAdd_; }

    // Where the source is drawn: fitted, aspect kept, centred (empty without one).
    QRectF ImageRect() const;
    // View pixels per master pixel; 1 without a source or master width.
    double Scale() const;
    // A view point in master pixels (not clamped: beside the image it lies outside).
    QPointF ToMaster(QPointF view) const;
    // The view height of a master height.
    double ViewY(double masterY) const;
    // The samples of the stroke being drawn, in view pixels.
    const std::vector<QPointF>& StrokePoints() const { return strokePoints_; }

signals:
    // points: x0, y0, x1, y1 … in master pixels; radius and add as at release.
    void StrokeCompleted(const std::vector<float>& points, double radius, bool add);
    void SpotClicked(double x, double y);
    // name: "crown" or "chin"; y in master pixels.
    void GuideMoved(const QString& name, double y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct GuideHit {
        double Crown;
        double Chin;
        bool Near() const;
    };
    GuideHit HitGuides(QPointF p) const;
    void PaintGuides(class QPainter& painter, const QRectF& rect) const;
    void PaintStroke(QPainter& painter) const;
    void PaintCursor(QPainter& painter) const;
    void FollowCursor(QPointF p);

    QImage source_;
    double masterWidth_ = 1;
    EditMode mode_ = EditMode::View;
    double brushRadius_ = 24;
    bool brushAdd_ = false;
    double crownY_ = NotSet;
    double chinY_ = NotSet;
    double eyeY_ = NotSet;

    std::vector<QPointF> strokePoints_;
    std::optional<QPointF> hover_;
    std::optional<QString> dragGuide_;
    double dragY_ = 0;
};

}  // namespace velmaro::ui
