#pragma once
// The classic editors' gestures on a result picture, from desktop input:
//   pinch     the touchpad's zoom gesture, or Ctrl + wheel with Ctrl held as the fingers (each
//             notch scales by `notchFactor`; releasing Ctrl ends the pinch);
//   rotation  the touchpad's rotation gesture, or Ctrl + Shift + wheel, 5° a notch, about the
//             pointer;
//   pan       a left-button drag while a pinch lasts (alone it does nothing);
//   long press  the left button held 0.1 s (began; the time can be set), then its release
//             (ended); the widget hidden or the window losing the focus meanwhile cancels it;
//   swipe     a horizontal flick beyond 50 points within 0.3 s, or the ← (right: back) and →
//             (left: on) keys while the widget has focus;
//   tap       a press released in place before the long press began.
// The handlers get the recognisers' steps: the scale since the last step, the rotation since the
// last step (radians, clockwise), the translation since the last step. The widget's pointer and
// touchpad input reach them through its GestureWatcher: a drag tracker for the button, a pinch
// tracker for the touchpad's zoom, and the wheel and rotation steps of this class.

#include "ui/controls/ViewGestures.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <memory>

class QWheelEvent;
class QWidget;

namespace kiplo {

class DispatchWorkItem;
class DragTracker;
class GestureWatcher;

struct ResultGestureHandlers {
    std::function<void(GestureState, double scaleStep)> pinch;
    // `anchor`: the pointer in the widget at the rotation's begin.
    std::function<void(GestureState, double rotationStep, QPointF anchor)> rotation;
    std::function<void(GestureState, QPointF translationStep)> pan;
    std::function<void(GestureState)> longPress;
    // true: a swipe to the left (on), false: to the right (back).
    std::function<void(bool left)> swipe;
    std::function<void()> tap;
};

class ResultGestures : public QObject {
    Q_OBJECT
public:
    static constexpr double kNotchFactor = 1.1;
    static constexpr double kRotationNotchDegrees = 5;
    static constexpr double kLongPressSeconds = 0.1;
    static constexpr double kSwipeDistance = 50;
    static constexpr double kSwipeSeconds = 0.3;

    // Watches `widget` (which becomes the parent) and takes its focus on a press.
    ResultGestures(QWidget* widget, ResultGestureHandlers handlers);
    ~ResultGestures() override;

    // How long the button is held before the long press begins.
    void setLongPressSeconds(double seconds) { longPressSeconds_ = seconds; }

protected:
    // The keys, the focus and the window: what ends a press or a wheel gesture, and the arrows.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The wheel's and the touchpad's rotation steps and the wheel's pinch; true when taken.
    bool wheelOrRotation(QEvent& event);
    void wheel(QWheelEvent& event);
    void endWheelGestures();
    void pressed();
    void dragged(QPointF translation);
    void released(QPointF translation);
    // The press ends without its release (the widget hidden, the window left).
    void cancelPress();

    QWidget* widget_;
    ResultGestureHandlers handlers_;
    QPointer<GestureWatcher> watcher_;
    DragTracker* drag_ = nullptr;
    bool pinching_ = false;      // a pinch from the touchpad or the wheel
    bool wheelPinch_ = false;    // ... from the wheel, ended by releasing Ctrl
    double touchpadScale_ = 1;   // the touchpad pinch's magnification at its last step
    bool rotating_ = false;
    bool wheelRotation_ = false;
    bool pressed_ = false;
    bool longPressing_ = false;
    bool panning_ = false;
    QPointF lastTranslation_;
    QPointF lastPoint_;
    double pressTime_ = 0;
    double longPressSeconds_ = kLongPressSeconds;
    std::shared_ptr<DispatchWorkItem> longPressTimer_;
};

} // namespace kiplo
