/*
 * Turns mouse, touchpad and wheel events on a widget into moves, scales and rotations, using an
 * event filter so that the widget's class needs no change. Each input ends up in a pan, pinch or
 * rotation handler, and these share handleGesture for the begin, change and end steps. Panning
 * moves the widget itself, while scale_ and rotation_ reach the screen through its LayerEffect.
 * The end of a gesture schedules resetToOriginalState, which records the current pose in from_ and
 * runs progress_ from 0 to 1 to blend it back.
 */
#include "ui/controls/ViewGestures.h"

#include "ui/controls/LayerEffect.h"
#include "platform/MainThreadHop.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>
#include <numbers>

namespace kiplo {

namespace {
constexpr double kResetDelay = 1.0;
constexpr double kResetDuration = 0.5;
} // namespace

// The view becomes the QObject parent, so it owns this object, and view() can cast parent() back
// to a widget.
ViewGestures::ViewGestures(QWidget* view, int kinds) : QObject(view), kinds_(kinds), progress_(1)
{
    setObjectName(QStringLiteral("ViewGestures"));
    view->installEventFilter(this);
    // Blends from the recorded pose to rest: a scale of 2 is 1.5 at q = 0.5 and 1 at q = 1, while
    // the rotation shrinks to 0. The clamp keeps the pose from passing either end.
    connect(&progress_, &AnimatedValue::changed, this, [this](double p) {
        const double q = std::clamp(p, 0.0, 1.0);
        scale_ = from_.scale + (1 - from_.scale) * q;
        rotation_ = from_.rotation * (1 - q);
        setCenter(from_.center + (from_.target - from_.center) * q);
        apply();
    });
}

ViewGestures* ViewGestures::attach(QWidget* view, int kinds)
{
    if (!view)
        return nullptr;
    // A view carries one instance: a second attach adds its kinds to the first, so Pan followed by
    // Pinch handles both, and no second filter sees the same events.
    if (auto* existing = of(view)) {
        existing->kinds_ |= kinds;
        return existing;
    }
    return new ViewGestures(view, kinds);
}

ViewGestures* ViewGestures::of(const QWidget* view)
{
    // Only direct children are searched, so gestures attached to a widget nested inside this view
    // are not taken for its own.
    return view ? view->findChild<ViewGestures*>(QStringLiteral("ViewGestures"), Qt::FindDirectChildrenOnly) : nullptr;
}

QWidget* ViewGestures::view() const
{
    return static_cast<QWidget*>(parent());
}

QTransform ViewGestures::transform() const
{
    QTransform t;
    t.rotateRadians(rotation_);
    t.scale(scale_, scale_);
    return t;
}

QPointF ViewGestures::center() const
{
    // The floating-point rectangle keeps half pixels: a view at x = 10 with width 5 has its centre
    // at 12.5, which setCenter turns back into exactly 10.
    return QRectF(view()->geometry()).center();
}

void ViewGestures::setCenter(QPointF c)
{
    QWidget* v = view();
    v->move(int(std::lround(c.x() - v->width() / 2.0)), int(std::lround(c.y() - v->height() / 2.0)));
}

void ViewGestures::apply()
{
    LayerEffect::of(view())->setTransform(transform());
}

bool ViewGestures::resetPending() const
{
    return pendingReset_ && !pendingReset_->isCancelled();
}

void ViewGestures::stopReset()
{
    // Setting the value already reached halts the spring-back where it stands, so the new gesture
    // carries on from the pose on screen.
    if (progress_.isAnimating())
        progress_.set(progress_.value());
}

void ViewGestures::gestureEnded()
{
    // Cancelling the earlier item restarts the wait: gestures ending at 0 s and 0.6 s give one
    // spring-back, at 1.6 s.
    if (pendingReset_)
        pendingReset_->cancel();
    pendingReset_ = std::make_shared<DispatchWorkItem>(OwnerGuard(this).guard([this] { resetToOriginalState(); }));
    MainQueue::asyncAfter(kResetDelay, pendingReset_);
}

void ViewGestures::handleGesture(GestureState state, const std::function<void()>& changed)
{
    switch (state) {
    case GestureState::began:
        stopReset();
        break;
    case GestureState::changed:
        changed();
        break;
    case GestureState::ended:
    case GestureState::cancelled:
        gestureEnded();
        break;
    default:
        break;
    }
}

void ViewGestures::handlePanGesture(GestureState state, QPointF& translation)
{
    handleGesture(state, [&] {
        setCenter(center() + translation);
        // The movement was added to the current centre, so it must be cleared or a caller that
        // keeps accumulating would apply it twice.
        translation = QPointF();
    });
}

void ViewGestures::handlePinchGesture(GestureState state, double& scale)
{
    handleGesture(state, [&] {
        scale_ *= scale;
        scale = 1;
        apply();
    });
}

void ViewGestures::handleRotationGesture(GestureState state, double& rotation)
{
    handleGesture(state, [&] {
        // The angle is not wrapped to one turn, so after two full turns the spring-back unwinds
        // both.
        rotation_ += rotation;
        rotation = 0;
        apply();
    });
}

void ViewGestures::resetToOriginalState()
{
    ++resets_;
    QWidget* v = view();
    const QPointF target = v->parentWidget() ? QRectF(v->parentWidget()->rect()).center() : QPointF(0, 0);
    // from_ must be filled before progress_ moves, because the changed handler reads it. The
    // target is fixed here: a 400 by 300 parent gives (200, 150).
    from_ = {center(), scale_, rotation_, target};
    progress_.set(0);
    progress_.animateTo(1, AnimationCurve::easeInOut(kResetDuration));
}

bool ViewGestures::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!(kinds_ & Pan) || e->button() != Qt::LeftButton)
            return false;
        panning_ = true;
        // Global positions are needed because the view moves under the pointer, which would shift
        // its local coordinates with each step.
        lastPanPoint_ = e->globalPosition();
        QPointF zero;
        handlePanGesture(GestureState::began, zero);
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!panning_)
            return false;
        QPointF translation = e->globalPosition() - lastPanPoint_;
        lastPanPoint_ = e->globalPosition();
        handlePanGesture(GestureState::changed, translation);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!panning_ || e->button() != Qt::LeftButton)
            return false;
        panning_ = false;
        QPointF zero;
        handlePanGesture(GestureState::ended, zero);
        return true;
    }
    case QEvent::NativeGesture: {
        auto* e = static_cast<QNativeGestureEvent*>(event);
        if (e->gestureType() == Qt::ZoomNativeGesture && (kinds_ & Pinch)) {
            // The zoom value is an increment around 0, so 0.05 becomes a factor of 1.05.
            double scale = 1 + e->value();
            handlePinchGesture(GestureState::changed, scale);
            return true;
        }
        if (e->gestureType() == Qt::RotateNativeGesture && (kinds_ & Rotation)) {
            double rotation = e->value() * std::numbers::pi / 180;
            handleRotationGesture(GestureState::changed, rotation);
            return true;
        }
        if (e->gestureType() == Qt::BeginNativeGesture && (kinds_ & (Pinch | Rotation))) {
            // Returning false here and at the end of the gesture lets the view still receive the
            // event; only the steps that change the pose are consumed.
            stopReset();
            return false;
        }
        if (e->gestureType() == Qt::EndNativeGesture && (kinds_ & (Pinch | Rotation))) {
            gestureEnded();
            return false;
        }
        return false;
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        // Alt turns the wheel sideways on some systems.
        const QPoint delta = e->angleDelta();
        // One standard wheel notch is 120 units, so a finer step of 30 counts as 0.25 of a notch.
        const double notches = (delta.y() != 0 ? delta.y() : delta.x()) / 120.0;
        if (notches == 0)
            return false;
        if ((e->modifiers() & Qt::ControlModifier) && (kinds_ & Pinch)) {
            // The power makes steps undo each other: one notch up gives 1.1 and one down 1/1.1,
            // and two up give 1.21. The began call leaves the value alone, and changed consumes
            // it.
            double scale = std::pow(1.1, notches);
            handlePinchGesture(GestureState::began, scale);
            handlePinchGesture(GestureState::changed, scale);
            handlePinchGesture(GestureState::ended, scale);
            return true;
        }
        if ((e->modifiers() & Qt::AltModifier) && (kinds_ & Rotation)) {
            double rotation = notches * 5 * std::numbers::pi / 180;
            handleRotationGesture(GestureState::began, rotation);
            handleRotationGesture(GestureState::changed, rotation);
            handleRotationGesture(GestureState::ended, rotation);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace kiplo
