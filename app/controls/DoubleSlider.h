#pragma once

#include <QSlider>

namespace velmaro::ui {

// A horizontal slider over real numbers: the range is counted in steps of
// the small step (−1 … 1 by 0.05 is −20 … 20 underneath), the large step is a
// page. ValueChanged comes only from the operator's moves, never from
// SetValue, so a view-model value written back cannot echo.
class DoubleSlider : public QSlider {
    Q_OBJECT
public:
    DoubleSlider(double minimum, double maximum, double smallStep, double largeStep, QWidget* parent = nullptr);

    double Value() const;
    // Shown at the nearest step inside the range.
    void SetValue(double value);
    void SetMaximum(double maximum);
    double Maximum() const { return maximum_; }

signals:
    void ValueChanged(double value);

private:
    int Steps(double value) const;

    double maximum_;
    double step_;
    bool quiet_ = false;
};

}  // namespace velmaro::ui
