#pragma once
// Animations of the controls: springs described by response and damping fraction, played by
// Qt's animation framework with an easing curve that approximates them, and an animated number.

#include <QEasingCurve>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace kiplo {

struct AnimationCurve {
    enum class Kind { spring, interactiveSpring, easeIn, easeOut, easeInOut };
    Kind kind = Kind::easeInOut;
    double duration = 0.25;        // seconds for the curves; response for the springs
    double dampingFraction = 1.0;  // springs only
    double blendDuration = 0.0;    // springs only; kept for the record

    static AnimationCurve spring(double response, double dampingFraction, double blendDuration = 0);
    static AnimationCurve interactiveSpring(double response, double dampingFraction, double blendDuration);
    static AnimationCurve easeIn(double duration);
    static AnimationCurve easeOut(double duration);
    static AnimationCurve easeInOut(double duration);

    bool isSpring() const { return kind == Kind::spring || kind == Kind::interactiveSpring; }
    // How long the animation plays, in seconds (a spring: until it is within 1 % of its target).
    double playTime() const;
    QEasingCurve curve() const;

    bool operator==(const AnimationCurve&) const = default;
};

// Time for a spring of `response` (its undamped period) and `dampingFraction` to settle within
// 1 % of its target.
double springSettleTime(double response, double dampingFraction);
// The first overshoot of an under-damped spring as a fraction of the distance (0 when damped
// critically or more).
double springOvershoot(double dampingFraction);
// The OutBack easing parameter whose overshoot is `overshoot` (a fraction of the distance).
double outBackParameterFor(double overshoot);

// A number that moves to its targets through animations. GUI thread only.
class AnimatedValue : public QObject {
    Q_OBJECT
public:
    // Told whether the animation reached its end (false when replaced, stopped or jumped over).
    using Completion = std::function<void(bool finished)>;

    explicit AnimatedValue(double initial = 0, QObject* parent = nullptr);
    ~AnimatedValue() override;

    double value() const { return value_; }
    // Where the value is going (the value itself when nothing runs).
    double target() const { return target_; }
    bool isAnimating() const;
    // The style of the latest animateTo (empty before the first or after set()).
    std::optional<AnimationCurve> lastStyle() const { return lastStyle_; }

    // Jumps to `value`; a running animation stops (its completion is told false).
    void set(double value);
    // Animates from the current value; a running animation is replaced.
    void animateTo(double target, const AnimationCurve& style, Completion completion = {});
    // Plays a running animation to its end at once (its completion is told true).
    void finish();

signals:
    void changed(double value);

private:
    void stopRunning();
    void apply(double v);

    double value_;
    double target_;
    std::optional<AnimationCurve> lastStyle_;
    QVariantAnimation* animation_ = nullptr;
    Completion completion_;
};

} // namespace kiplo
