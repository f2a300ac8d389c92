#pragma once
// The pinch of a control: the touchpad's zoom gesture and Ctrl + wheel, tracked once for every
// control that zooms. A touchpad pinch reports the magnification since its begin (the product
// of the gesture's steps) once it has changed by `threshold`, and ends when the gesture does.
// Each Ctrl + wheel notch is a short pinch of its own: `notchFactor` per notch (fractions of a
// notch from fine wheels scale likewise), reported as one change and its end.
//
// The tracker is fed wheel events and native gestures (GestureWatcher delivers a widget's);
// other wheel events and gestures are left to the widget.

#include "ui/controls/GestureWatcher.h"

#include <functional>

class QNativeGestureEvent;
class QWheelEvent;

namespace kiplo {

struct PinchTrackerOptions {
    // The smallest change of scale, |magnification − 1|, before a touchpad pinch begins.
    double threshold = 0;
    // The magnification of one Ctrl + wheel notch.
    double notchFactor = 1.1;
};

struct PinchHandlers {
    // The magnification since the pinch began, on every change.
    std::function<void(double)> changed;
    // The pinch's final magnification.
    std::function<void(double)> ended;
};

class PinchTracker : public GestureTracker {
public:
    PinchTracker(PinchTrackerOptions options, PinchHandlers handlers);

    // Takes native zoom gestures and Ctrl + wheel turns (the point is not needed).
    bool feed(QEvent& event, QPointF localPoint) override;

private:
    bool gesture(const QNativeGestureEvent& event);
    bool wheel(QWheelEvent& event);

    PinchTrackerOptions options_;
    PinchHandlers handlers_;
    bool pinching_ = false;
    double magnification_ = 1.0;
};

} // namespace kiplo
