/*
 * Turns a description of motion into a length and a Qt easing curve, and plays a number through
 * them. A spring is not simulated: its settling time gives the length, and its first overshoot
 * chooses the curve. AnimatedValue takes both from the style, hands them to a QVariantAnimation
 * and passes what comes back through apply, which stores the value before it signals. A new target
 * or a jump first drops the running animation, whose completion is then told false.
 */
#include "ui/controls/Animation.h"

#include <QPointF>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kiplo {

AnimationCurve AnimationCurve::spring(double response, double dampingFraction, double blendDuration)
{
    return {Kind::spring, response, dampingFraction, blendDuration};
}

AnimationCurve AnimationCurve::interactiveSpring(double response, double dampingFraction, double blendDuration)
{
    return {Kind::interactiveSpring, response, dampingFraction, blendDuration};
}

AnimationCurve AnimationCurve::easeIn(double duration)
{
    return {Kind::easeIn, duration, 1.0, 0.0};
}

AnimationCurve AnimationCurve::easeOut(double duration)
{
    return {Kind::easeOut, duration, 1.0, 0.0};
}

AnimationCurve AnimationCurve::easeInOut(double duration)
{
    return {Kind::easeInOut, duration, 1.0, 0.0};
}

double springSettleTime(double response, double dampingFraction)
{
    // Written as a negation so that a NaN response also gives 0.
    if (!(response > 0))
        return 0;
    // The floor keeps the division finite for an undamped spring. With response 0.5 and damping
    // 0.8, omega is about 12.57 and the result ln(100) / (0.8 * 12.57), about 0.46 s.
    const double damping = std::max(dampingFraction, 0.05);
    const double omega = 2 * std::numbers::pi / response;
    // The envelope exp(-ζωt) falls to 1 %; over-damped springs are no slower than critical ones
    // by this measure, which is close enough for interface motion.
    return std::log(100.0) / (std::min(damping, 1.0) * omega);
}

double springOvershoot(double dampingFraction)
{
    if (dampingFraction >= 1)
        return 0;
    // Damping 0.5 gives exp(-1.81), an overshoot of about 16 %; damping 0 gives 1, the whole
    // distance again.
    const double z = std::max(dampingFraction, 0.0);
    return std::exp(-z * std::numbers::pi / std::sqrt(1 - z * z));
}

double outBackParameterFor(double overshoot)
{
    if (overshoot <= 0)
        return 0;
    // OutBack peaks at 4s³ / (27 (s + 1)²) above its end; that grows with s, so bisect.
    auto peak = [](double s) { return 4 * s * s * s / (27 * (s + 1) * (s + 1)); };
    // lo stays below the answer and hi is doubled until it is above. For an overshoot of 0.1,
    // peak(1) is 0.037 and peak(2) is 0.132, so the search runs in 0 to 2 and ends near 1.70.
    double lo = 0, hi = 1;
    while (peak(hi) < overshoot && hi < 1e6)
        hi *= 2;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (peak(mid) < overshoot ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

double AnimationCurve::playTime() const
{
    return isSpring() ? springSettleTime(duration, dampingFraction) : std::max(duration, 0.0);
}

QEasingCurve AnimationCurve::curve() const
{
    switch (kind) {
    case Kind::easeIn: {
        // The platform's ease-in: cubic Bézier (0.42, 0) (1, 1).
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
        return c;
    }
    case Kind::easeOut: {
        // The platform's ease-out: cubic Bézier (0, 0) (0.58, 1).
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }
    case Kind::easeInOut: {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }
    case Kind::spring:
    case Kind::interactiveSpring:
        break;
    }
    const double overshoot = springOvershoot(dampingFraction);
    // Damping 0.92 overshoots by about 0.0006 and takes the plain curve; 0.9 gives about 0.0015
    // and still gets OutBack.
    if (overshoot < 0.001)
        return QEasingCurve(QEasingCurve::OutCubic);
    QEasingCurve c(QEasingCurve::OutBack);
    c.setOvershoot(outBackParameterFor(overshoot));
    return c;
}

AnimatedValue::AnimatedValue(double initial, QObject* parent) : QObject(parent), value_(initial), target_(initial) {}

AnimatedValue::~AnimatedValue()
{
    // The animation is a child, deleted only in QObject's destructor, when the members its slots
    // use are already gone. The pending completion is dropped untold.
    if (animation_)
        animation_->disconnect(this);
}

bool AnimatedValue::isAnimating() const
{
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

void AnimatedValue::apply(double v)
{
    if (v == value_)
        return;
    value_ = v;
    emit changed(v);
}

void AnimatedValue::stopRunning()
{
    if (!animation_)
        return;
    // The pointer is cleared and the slots cut before the stop, so the old animation can no longer
    // change the value. It may be the sender of the signal being handled, hence deleteLater.
    QVariantAnimation* running = std::exchange(animation_, nullptr);
    running->disconnect(this);
    running->stop();
    running->deleteLater();
    if (auto done = std::exchange(completion_, nullptr))
        done(false);
}

void AnimatedValue::set(double v)
{
    stopRunning();
    lastStyle_.reset();
    target_ = v;
    apply(v);
}

void AnimatedValue::animateTo(double target, const AnimationCurve& style, Completion completion)
{
    stopRunning();
    lastStyle_ = style;
    target_ = target;
    // Qt counts whole milliseconds: a style under half a millisecond rounds to 0, and the value
    // jumps with its completion told true.
    const int ms = int(std::lround(style.playTime() * 1000));
    if (ms <= 0) {
        apply(target);
        if (completion)
            completion(true);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation_ = animation;
    completion_ = std::move(completion);
    animation->setStartValue(value_);
    animation->setEndValue(target);
    animation->setDuration(ms);
    animation->setEasingCurve(style.curve());
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { apply(v.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, [this, animation] {
        if (animation_ != animation)
            return;
        animation_ = nullptr;
        animation->deleteLater();
        apply(target_);
        if (auto done = std::exchange(completion_, nullptr))
            done(true);
    });
    animation->start();
}

void AnimatedValue::finish()
{
    if (!animation_)
        return;
    // Jumping to the end time finishes the animation, which runs the completion; a completion
    // that starts the next animation leaves that one running.
    QVariantAnimation* running = animation_;
    running->setCurrentTime(running->totalDuration());
    if (animation_ == running)
        stopRunning();
}

} // namespace kiplo
