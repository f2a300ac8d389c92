#include "ui/controls/FilterOpacitySlider.h"

#include "ui/controls/Animation.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kiplo {

FilterOpacitySlider::FilterOpacitySlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent), glide_(std::make_unique<AnimatedValue>(0))
{
    setRange(0, kSteps);
    connect(glide_.get(), &AnimatedValue::changed, this, [this](double v) { show(v); });
    // A finger on the thumb stops a glide.
    connect(this, &QSlider::sliderPressed, this, [this] { glide_->set(value()); });
    connect(this, &QSlider::valueChanged, this, [this] {
        if (!byCode_ && valueChangedAction)
            valueChangedAction(*this);
    });
}

FilterOpacitySlider::~FilterOpacitySlider() = default;

void FilterOpacitySlider::show(double v)
{
    const bool was = std::exchange(byCode_, true);
    QSlider::setValue(int(std::lround(std::clamp(v, 0.0, 1.0) * kSteps)));
    byCode_ = was;
}

void FilterOpacitySlider::setValue(float v, bool animated)
{
    const double target = std::isfinite(v) ? std::clamp(double(v), 0.0, 1.0) : 0.0;
    if (!animated) {
        glide_->set(target);
        show(target);
        return;
    }
    glide_->set(value());
    glide_->animateTo(target, AnimationCurve::easeInOut(kGlideSeconds));
}

void FilterOpacitySlider::finishAnimations() { glide_->finish(); }

} // namespace kiplo
