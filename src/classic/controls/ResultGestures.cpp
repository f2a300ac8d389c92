#include "classic/controls/ResultGestures.h"

#include "platform/MainQueue.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>
#include <numbers>
#include <utility>

namespace kiplo {

ResultGestures::ResultGestures(QWidget* widget, ResultGestureHandlers handlers)
    : QObject(widget), widget_(widget), handlers_(std::move(handlers))
{
    widget_->installEventFilter(this);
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
}

void ResultGestures::endWheelGestures()
{
    if (wheelPinch_) {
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
    const double notches = event.angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    const QPointF point = event.position();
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
    if (handlers_.pinch)
        handlers_.pinch(state, std::pow(kNotchFactor, notches));
}

void ResultGestures::cancelPress()
{
    if (!pressed_)
        return;
    pressed_ = false;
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
    if (watched != widget_)
        return false;
    switch (event->type()) {
    case QEvent::Wheel: {
        auto& wheelEvent = static_cast<QWheelEvent&>(*event);
        if (!(wheelEvent.modifiers() & Qt::ControlModifier)) {
            endWheelGestures();
            return false;
        }
        wheel(wheelEvent);
        return true;
    }
    case QEvent::NativeGesture: {
        auto& g = static_cast<QNativeGestureEvent&>(*event);
        if (g.gestureType() == Qt::ZoomNativeGesture) {
            const GestureState state = pinching_ ? GestureState::changed : GestureState::began;
            pinching_ = true;
            if (handlers_.pinch)
                handlers_.pinch(state, 1.0 + g.value());
            return true;
        }
        if (g.gestureType() == Qt::RotateNativeGesture) {
            const GestureState state = rotating_ ? GestureState::changed : GestureState::began;
            rotating_ = true;
            lastPoint_ = g.position();
            if (handlers_.rotation)
                handlers_.rotation(state, g.value() * std::numbers::pi / 180, g.position());
            return true;
        }
        if (g.gestureType() == Qt::EndNativeGesture) {
            if (pinching_ && !wheelPinch_) {
                pinching_ = panning_ = false;
                if (handlers_.pinch)
                    handlers_.pinch(GestureState::ended, 1.0);
            }
            if (rotating_ && !wheelRotation_) {
                rotating_ = false;
                if (handlers_.rotation)
                    handlers_.rotation(GestureState::ended, 0.0, lastPoint_);
            }
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto& m = static_cast<QMouseEvent&>(*event);
        if (m.button() != Qt::LeftButton)
            return false;
        widget_->setFocus(Qt::MouseFocusReason);
        pressed_ = true;
        longPressing_ = false;
        pressPoint_ = lastPoint_ = m.position();
        pressTime_ = MainQueue::now();
        if (longPressTimer_)
            longPressTimer_->cancel();
        longPressTimer_ = std::make_shared<DispatchWorkItem>([this] {
            if (!pressed_ || panning_)
                return;
            longPressing_ = true;
            if (handlers_.longPress)
                handlers_.longPress(GestureState::began);
        });
        MainQueue::asyncAfter(longPressSeconds_, longPressTimer_);
        return true;
    }
    case QEvent::MouseMove: {
        auto& m = static_cast<QMouseEvent&>(*event);
        if (!pressed_)
            return false;
        const QPointF step = m.position() - lastPoint_;
        lastPoint_ = m.position();
        if (pinching_) {
            const GestureState state = panning_ ? GestureState::changed : GestureState::began;
            panning_ = true;
            if (handlers_.pan)
                handlers_.pan(state, step);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto& m = static_cast<QMouseEvent&>(*event);
        if (m.button() != Qt::LeftButton || !pressed_)
            return false;
        pressed_ = false;
        if (longPressTimer_)
            longPressTimer_->cancel();
        const QPointF moved = m.position() - pressPoint_;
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
        if (!pinching_ && std::abs(moved.x()) > kSwipeDistance && std::abs(moved.x()) > std::abs(moved.y())
            && elapsed <= kSwipeSeconds) {
            if (handlers_.swipe)
                handlers_.swipe(moved.x() < 0);
        } else if (moved.manhattanLength() < 4 && handlers_.tap) {
            handlers_.tap();
        }
        return true;
    }
    case QEvent::KeyPress: {
        auto& k = static_cast<QKeyEvent&>(*event);
        if (k.key() == Qt::Key_Left || k.key() == Qt::Key_Right) {
            if (handlers_.swipe)
                handlers_.swipe(k.key() == Qt::Key_Right);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace kiplo
