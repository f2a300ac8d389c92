#pragma once
// The film-opacity slider of the film panels: a horizontal slider over 0 … 1 in thousandths. A
// value set by code moves the thumb (gliding when animated) and reports nothing; the user's
// movements report through the value-changed action, every movement while it is continuous and
// only where the finger lifts otherwise.

#include <QSlider>

#include <functional>
#include <memory>

namespace kiplo {

class AnimatedValue;

class FilterOpacitySlider : public QSlider {
public:
    static constexpr int kSteps = 1000;
    static constexpr double kGlideSeconds = 0.25;

    explicit FilterOpacitySlider(QWidget* parent = nullptr);
    ~FilterOpacitySlider() override;

    // 0 … 1.
    float value() const { return float(QSlider::value()) / kSteps; }
    void setValue(float value, bool animated);
    bool isContinuous() const { return hasTracking(); }
    void setContinuous(bool on) { setTracking(on); }
    // Plays a glide to its end at once.
    void finishAnimations();

    // The user moved the slider (its value is the new one).
    std::function<void(FilterOpacitySlider&)> valueChangedAction;

private:
    void show(double value);

    std::unique_ptr<AnimatedValue> glide_;
    bool byCode_ = false;
};

} // namespace kiplo
