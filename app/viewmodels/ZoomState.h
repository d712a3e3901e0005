#pragma once

#include <QObject>

namespace velmaro::app::vm {

// The zoom of one or more zoom views, relative to the face rather than to
// image pixels: Scale is view units per reference distance (the eye distance)
// and (Cx, Cy) is the image point at the view centre as an offset from the eye
// midpoint in units of that distance. Views of frames of any resolution that
// follow one state therefore show their faces at the same size and place.
// UI thread only.
class ZoomState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool Fit = true;  // the whole image; Scale, Cx and Cy are then ignored
    double Scale = 0;
    double Cx = 0;
    double Cy = 0;

    void Set(bool fit, double scale, double cx, double cy) {
        Fit = fit;
        Scale = scale;
        Cx = cx;
        Cy = cy;
        emit Changed();
    }
    // Back to the whole image; the explicit values stay for the next zoom.
    void ToFit() {
        Fit = true;
        emit Changed();
    }
    void Raise() { emit Changed(); }

signals:
    void Changed();
};

// The explicit values that a fitted zoom view stands for.
struct ZoomParams {
    double Scale = 1;
    double Cx = 0;
    double Cy = 0;
};

// What the zoom commands need of the selected card's zoom view.
class ZoomViewer {
public:
    virtual ~ZoomViewer() = default;
    virtual ZoomState* State() const = 0;
    virtual ZoomParams FitParams() const = 0;
    virtual double D() const = 0;
    virtual double Scaling() const = 0;
    virtual void Eyes100() = 0;
    virtual void PanBy(double dx, double dy) = 0;
};

}  // namespace velmaro::app::vm
