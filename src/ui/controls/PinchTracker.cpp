/*
 * Turns touchpad zoom gestures and Ctrl + wheel turns into the same changed and ended callbacks.
 * The return value of feed() tells whether the event was taken. Only touchpad gestures keep state
 * between events; a wheel event is complete in itself.
 */
#include "ui/controls/PinchTracker.h"

#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <cmath>
#include <utility>

namespace kiplo {

PinchTracker::PinchTracker(PinchTrackerOptions options, PinchHandlers handlers)
    : options_(options), handlers_(std::move(handlers))
{
}

bool PinchTracker::feed(QEvent& event, QPointF)
{
    switch (event.type()) {
    case QEvent::NativeGesture:
        return gesture(static_cast<const QNativeGestureEvent&>(event));
    case QEvent::Wheel:
        return wheel(static_cast<QWheelEvent&>(event));
    default:
        return false;
    }
}

bool PinchTracker::gesture(const QNativeGestureEvent& event)
{
    switch (event.gestureType()) {
    case Qt::BeginNativeGesture:
        pinching_ = false;
        magnification_ = 1.0;
        return true;
    case Qt::ZoomNativeGesture:
        // Steps multiply: two steps of 0.1 give 1.21, not 1.2.
        magnification_ *= 1 + event.value();
        // Once begun, the pinch keeps reporting even if the scale comes back within the threshold.
        if (!pinching_ && std::abs(magnification_ - 1) >= options_.threshold)
            pinching_ = true;
        if (pinching_ && handlers_.changed)
            handlers_.changed(magnification_);
        return true;
    case Qt::EndNativeGesture:
        // A gesture that never reached the threshold ends without a callback.
        if (std::exchange(pinching_, false) && handlers_.ended)
            handlers_.ended(magnification_);
        magnification_ = 1.0;
        return true;
    default:
        return false;
    }
}

bool PinchTracker::wheel(QWheelEvent& event)
{
    if (!(event.modifiers() & Qt::ControlModifier))
        return false;
    const QPoint delta = event.angleDelta();
    // A vertical turn wins over a horizontal one. A delta of 60 is half a notch, so a factor of
    // 1.1 gives about 1.049.
    const double notches = (delta.y() != 0 ? delta.y() : delta.x()) / 120.0;
    if (notches != 0) {
        const double magnification = std::pow(options_.notchFactor, notches);
        if (handlers_.changed)
            handlers_.changed(magnification);
        if (handlers_.ended)
            handlers_.ended(magnification);
    }
    event.accept();
    return true;
}

} // namespace kiplo
