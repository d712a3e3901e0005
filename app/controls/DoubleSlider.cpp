#include "app/controls/DoubleSlider.h"

#include <cmath>

namespace velmaro::ui {

DoubleSlider::DoubleSlider(double minimum, double maximum, double smallStep, double largeStep, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), maximum_(maximum), step_(smallStep) {
    setRange(Steps(minimum), Steps(maximum));
    setSingleStep(1);
    setPageStep(std::max(1, static_cast<int>(std::lround(largeStep / smallStep))));
    connect(this, &QSlider::valueChanged, this, [this](int) {
        if (!quiet_) emit ValueChanged(Value());
    });
}

int DoubleSlider::Steps(double value) const {
    return static_cast<int>(std::lround(value / step_));
}

double DoubleSlider::Value() const {
    // Divided by the steps per unit, so 6 steps of 0.05 give exactly 0.3.
    return value() / (1.0 / step_);
}

void DoubleSlider::SetValue(double value) {
    if (std::isnan(value)) return;
    quiet_ = true;
    setValue(Steps(value));
    quiet_ = false;
}

void DoubleSlider::SetMaximum(double maximum) {
    maximum_ = maximum;
    quiet_ = true;  // a smaller range moves the knob without the operator
    setMaximum(Steps(maximum));
    quiet_ = false;
}

}  // namespace velmaro::ui
