/*
 * Turns the mouse, wheel, touchpad and key events of one widget into tap, swipe, long-press, pan,
 * pinch and rotation calls. A press runs from pressed() through dragged() to released(), or to
 * cancelPress() when the system takes it away. The flags are shared between the sources: a drag is
 * reported as a pan only while a pinch is under way, and a pinch rules out a swipe. Wheel gestures
 * have no end of their own, so they last until Ctrl is released or the wheel turns without it.
 */
#include "classic/controls/ResultGestures.h"

#include "platform/MainQueue.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/GestureWatcher.h"
#include "ui/controls/PinchTracker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>
#include <numbers>
#include <utility>

namespace kiplo {

namespace {

// A tracker that hands its events to a function.
class FunctionTracker final : public GestureTracker {
public:
    explicit FunctionTracker(std::function<bool(QEvent&)> feed) : feed_(std::move(feed)) {}
    bool feed(QEvent& event, QPointF) override { return feed_(event); }

private:
    std::function<bool(QEvent&)> feed_;
};

} // namespace

ResultGestures::ResultGestures(QWidget* widget, ResultGestureHandlers handlers)
    : QObject(widget), widget_(widget), handlers_(std::move(handlers))
{
    // A watcher of its own, which goes with these gestures.
    auto* watcher = new GestureWatcher(widget);
    watcher_ = watcher;
    // The button: a drag from the press on, so that every move is seen.
    DragHandlers drag;
    drag.pressed = [this](QPointF) { pressed(); };
    drag.translated = [this](QPointF translation) { dragged(translation); };
    drag.translationEnded = [this](QPointF translation) { released(translation); };
    drag_ = watcher->trackDrags({.threshold = 0, .axis = DragAxis::free}, std::move(drag));
    // The touchpad's pinch, in steps.
    PinchHandlers pinch;
    pinch.changed = [this](double magnification) {
        const GestureState state = pinching_ ? GestureState::changed : GestureState::began;
        pinching_ = true;
        // The tracker reports the magnification since the pinch began, while the handler gets the
        // factor since the last report: 1.2 and then 1.5 become steps of 1.2 and 1.25.
        const double step = magnification / touchpadScale_;
        touchpadScale_ = magnification;
        if (handlers_.pinch)
            handlers_.pinch(state, step);
    };
    pinch.ended = [this](double) {
        // Reset even when the end is not reported, so the next pinch's first step is measured from
        // 1.
        touchpadScale_ = 1;
        // A wheel pinch still held by Ctrl is left for endWheelGestures() to end.
        if (!pinching_ || wheelPinch_)
            return;
        pinching_ = panning_ = false;
        if (handlers_.pinch)
            handlers_.pinch(GestureState::ended, 1.0);
    };
    watcher->trackPinches({}, std::move(pinch));
    // Fed before the pinch tracker: the wheel's pinch lasts while Ctrl is held.
    watcher->add(std::make_unique<FunctionTracker>([this](QEvent& event) { return wheelOrRotation(event); }));

    // The arrow keys reach the widget only while it has the focus, which a click gives it.
    widget_->setFocusPolicy(Qt::ClickFocus);
    widget_->grabGesture(Qt::PinchGesture);
    // Ctrl may be released while another widget has the focus.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

ResultGestures::~ResultGestures()
{
    if (longPressTimer_)
        longPressTimer_->cancel();
    // The watcher's callbacks capture this object, so it must not outlive it.
    delete watcher_.data();
}

void ResultGestures::endWheelGestures()
{
    if (wheelPinch_) {
        // The flags are cleared before the handler runs, so a call made from inside the handler
        // finds the gesture already over.
        wheelPinch_ = pinching_ = false;
        panning_ = false;
        if (handlers_.pinch)
            handlers_.pinch(GestureState::ended, 1.0);
    }
    if (wheelRotation_) {
        wheelRotation_ = rotating_ = false;
        if (handlers_.rotation)
            handlers_.rotation(GestureState::ended, 0.0, lastPoint_);
    }
}

void ResultGestures::wheel(QWheelEvent& event)
{
    // Qt reports 120 units for one wheel notch; finer wheels send parts of it, so 30 is a quarter
    // notch.
    const double notches = event.angleDelta().y() / 120.0;
    // A purely horizontal turn has no vertical part and must not begin a gesture.
    if (notches == 0)
        return;
    const QPointF point = event.position();
    // Ctrl is already known to be held here, so this is Ctrl with Shift. A wheel pinch begun
    // earlier stays open beside the rotation until both are ended together.
    if (event.modifiers() & Qt::ShiftModifier) {
        const GestureState state = wheelRotation_ ? GestureState::changed : GestureState::began;
        wheelRotation_ = rotating_ = true;
        lastPoint_ = point;
        if (handlers_.rotation)
            handlers_.rotation(state, notches * kRotationNotchDegrees * std::numbers::pi / 180, point);
        return;
    }
    const GestureState state = wheelPinch_ ? GestureState::changed : GestureState::began;
    wheelPinch_ = pinching_ = true;
    // The power makes steps multiply up evenly: two half notches zoom as much as one whole, and a
    // notch back undoes a notch forward.
    if (handlers_.pinch)
        handlers_.pinch(state, std::pow(kNotchFactor, notches));
}

bool ResultGestures::wheelOrRotation(QEvent& event)
{
    if (event.type() == QEvent::Wheel) {
        auto& wheelEvent = static_cast<QWheelEvent&>(event);
        // Also ends the gestures when the release of Ctrl was never seen here, for example because
        // another application had the keyboard. The event itself is passed on.
        if (!(wheelEvent.modifiers() & Qt::ControlModifier)) {
            endWheelGestures();
            return false;
        }
        wheel(wheelEvent);
        return true;
    }
    if (event.type() != QEvent::NativeGesture)
        return false;
    const auto& g = static_cast<const QNativeGestureEvent&>(event);
    if (g.gestureType() == Qt::RotateNativeGesture) {
        const GestureState state = rotating_ ? GestureState::changed : GestureState::began;
        rotating_ = true;
        lastPoint_ = g.position();
        // The gesture's value is the turn since the last event in degrees; the handler takes
        // radians.
        if (handlers_.rotation)
            handlers_.rotation(state, g.value() * std::numbers::pi / 180, g.position());
        return true;
    }
    // The touchpad's end must not close a rotation the wheel holds open.
    if (g.gestureType() == Qt::EndNativeGesture && rotating_ && !wheelRotation_) {
        rotating_ = false;
        if (handlers_.rotation)
            handlers_.rotation(GestureState::ended, 0.0, lastPoint_);
    }
    // The end of a touchpad gesture goes on to the pinch tracker.
    return false;
}

void ResultGestures::pressed()
{
    widget_->setFocus(Qt::MouseFocusReason);
    pressed_ = true;
    longPressing_ = false;
    lastTranslation_ = {};
    pressTime_ = MainQueue::now();
    if (longPressTimer_)
        longPressTimer_->cancel();
    longPressTimer_ = std::make_shared<DispatchWorkItem>([this] {
        // The timer may fire after the press has turned into a pan; that press is no long press.
        if (!pressed_ || panning_)
            return;
        longPressing_ = true;
        if (handlers_.longPress)
            handlers_.longPress(GestureState::began);
    });
    MainQueue::asyncAfter(longPressSeconds_, longPressTimer_);
}

void ResultGestures::dragged(QPointF translation)
{
    // The drag the press starts moves nothing yet.
    if (!pressed_ || translation == lastTranslation_)
        return;
    // The tracker gives the whole way since the press and the handler gets the difference: totals
    // of (10, 0) and (14, 3) give steps of (10, 0) and (4, 3). The last total is kept outside a
    // pinch too, so a pan that begins mid-drag does not jump by the distance already covered.
    const QPointF step = translation - lastTranslation_;
    lastTranslation_ = translation;
    if (pinching_) {
        const GestureState state = panning_ ? GestureState::changed : GestureState::began;
        panning_ = true;
        if (handlers_.pan)
            handlers_.pan(state, step);
    }
}

void ResultGestures::released(QPointF moved)
{
    // After cancelPress() a late release finds no press and reports nothing.
    if (!pressed_)
        return;
    pressed_ = false;
    if (longPressTimer_)
        longPressTimer_->cancel();
    const double elapsed = MainQueue::now() - pressTime_;
    if (panning_) {
        panning_ = false;
        if (handlers_.pan)
            handlers_.pan(GestureState::ended, {});
    }
    if (longPressing_) {
        longPressing_ = false;
        if (handlers_.longPress)
            handlers_.longPress(GestureState::ended);
    }
    // A swipe has to be long enough, more sideways than up or down, and quick. A move of (-80, 20)
    // is sideways, and its negative x passes true to the handler.
    if (!pinching_ && std::abs(moved.x()) > kSwipeDistance && std::abs(moved.x()) > std::abs(moved.y())
        && elapsed <= kSwipeSeconds) {
        if (handlers_.swipe)
            handlers_.swipe(moved.x() < 0);
    } else if (moved.manhattanLength() < 4 && handlers_.tap) {
        // The distance is the sum of both axes: (2, 1) makes 3 and is a tap, (2, 2) makes 4 and is
        // not.
        handlers_.tap();
    }
}

void ResultGestures::cancelPress()
{
    if (!pressed_)
        return;
    // Cleared before the drag is cancelled, so an end reported from within that call would return
    // early from released() and make no tap or swipe.
    pressed_ = false;
    drag_->cancel();
    if (longPressTimer_)
        longPressTimer_->cancel();
    if (panning_) {
        panning_ = false;
        if (handlers_.pan)
            handlers_.pan(GestureState::cancelled, {});
    }
    if (std::exchange(longPressing_, false) && handlers_.longPress)
        handlers_.longPress(GestureState::cancelled);
}

// Installed on the application, so it sees the events of every widget; the checks against widget_
// pick out its own. Focus and Ctrl events are passed on, and only the arrow keys are consumed.
bool ResultGestures::eventFilter(QObject* watched, QEvent* event)
{
    // The system takes the press away: the window loses the focus or the widget goes.
    if (event->type() == QEvent::WindowDeactivate
        || (watched == widget_ && (event->type() == QEvent::Hide || event->type() == QEvent::FocusOut))) {
        cancelPress();
        return false;
    }
    if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Control) {
        endWheelGestures();
        return false;
    }
    if (watched != widget_ || event->type() != QEvent::KeyPress)
        return false;
    const auto& k = static_cast<const QKeyEvent&>(*event);
    if (k.key() != Qt::Key_Left && k.key() != Qt::Key_Right)
        return false;
    // The right arrow passes true, as a drag to the left does.
    if (handlers_.swipe)
        handlers_.swipe(k.key() == Qt::Key_Right);
    return true;
}

} // namespace kiplo
