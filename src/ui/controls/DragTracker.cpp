/*
 * Sorts a stream of left-button events into presses, drags, taps, double taps and long presses. A
 * press resets the state and records the origin, moves measure the travel from it and may turn the
 * press into a drag, and the release decides from the flags which handlers run. A delayed work
 * item on the main queue marks the long press unless a drag, release or cancel comes first. The
 * result of feeding an event tells whether the tracker took it.
 */
#include "ui/controls/DragTracker.h"

#include "platform/MainQueue.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <cmath>
#include <utility>

namespace kiplo {

DragTracker::DragTracker(DragTrackerOptions options, DragHandlers handlers)
    : options_(std::move(options)), handlers_(std::move(handlers))
{
}

// The pending work item captures this, so it must be cancelled before the tracker goes.
DragTracker::~DragTracker() { stopLongPress(); }

bool DragTracker::feed(QEvent& event, QPointF localPoint)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        return press(static_cast<const QMouseEvent&>(event), localPoint, false);
    case QEvent::MouseButtonDblClick:
        return press(static_cast<const QMouseEvent&>(event), localPoint, true);
    case QEvent::MouseMove:
        return move(static_cast<const QMouseEvent&>(event), localPoint);
    case QEvent::MouseButtonRelease:
        return release(static_cast<const QMouseEvent&>(event), localPoint);
    default:
        return false;
    }
}

double DragTracker::along(QPointF v) const
{
    switch (options_.axis) {
    case DragAxis::horizontal: return v.x();
    case DragAxis::vertical: return v.y();
    case DragAxis::free: break;
    }
    // A free drag yields a distance, which is never negative and carries no direction.
    return std::hypot(v.x(), v.y());
}

// The point and pressOrigin_ must be in the same space, screen or widget. Changing the options
// cancels the press first, so the two can't get mixed.
QPointF DragTracker::travel(const QMouseEvent& event, QPointF point) const
{
    return (options_.screenDistances ? event.globalPosition() : point) - pressOrigin_;
}

bool DragTracker::isSecondTap(const QMouseEvent& event, QPointF point) const
{
    if (!lastTap_)
        return false;
    const auto* hints = QGuiApplication::styleHints();
    const double interval = options_.doubleTapInterval >= 0 ? options_.doubleTapInterval
                                                            : hints->mouseDoubleClickInterval() / 1000.0;
    const double distance = options_.doubleTapDistance >= 0 ? options_.doubleTapDistance
                                                            : hints->mouseDoubleClickDistance();
    const QPointF apart = point - lastTap_->point;
    // The timestamps are unsigned, so the order is checked first to keep the difference from
    // wrapping around. With an interval of 0.5 seconds and a first press at 1000, a press at 1500
    // still counts and one at 1501 doesn't.
    return event.timestamp() >= lastTap_->timestamp && (event.timestamp() - lastTap_->timestamp) <= interval * 1000
        && std::hypot(apart.x(), apart.y()) <= distance;
}

bool DragTracker::press(const QMouseEvent& event, QPointF point, bool platformDoubleClick)
{
    if (event.button() != Qt::LeftButton)
        return false;
    // The platform's double click follows the press it belongs to: that press is a double tap,
    // if it was not counted as one already.
    if (platformDoubleClick && pressed_) {
        // tapSuppressed_ is already set when isSecondTap recognised this press, which keeps one
        // double tap from being reported twice.
        if (handlers_.doubleTapped && !tapSuppressed_) {
            tapSuppressed_ = true;
            lastTap_.reset();
            handlers_.doubleTapped(pressPoint_);
        }
        return true;
    }
    if (options_.accepts && !options_.accepts(point))
        return false;
    const bool doubleTap = handlers_.doubleTapped && (platformDoubleClick || isSecondTap(event, point));
    pressed_ = true;
    dragging_ = false;
    longPressed_ = false;
    pressPoint_ = point;
    pressOrigin_ = options_.screenDistances ? event.globalPosition() : pressPoint_;
    pressTimestamp_ = event.timestamp();
    tapSuppressed_ = doubleTap;
    // Forgetting the tap keeps a quick third press from pairing with the second; it starts a new
    // count.
    if (doubleTap)
        lastTap_.reset();
    startLongPress();
    if (handlers_.pressed)
        handlers_.pressed(pressPoint_);
    // Returns before the drag that a threshold of 0 would start here. The press stays tracked, so
    // a following move can still make it a drag.
    if (doubleTap) {
        handlers_.doubleTapped(pressPoint_);
        return true;
    }
    if (options_.threshold == 0) {
        dragging_ = true;
        stopLongPress();
        if (handlers_.changed)
            handlers_.changed(0);
        if (handlers_.translated)
            handlers_.translated({});
    }
    return true;
}

bool DragTracker::move(const QMouseEvent& event, QPointF point)
{
    if (!pressed_)
        return false;
    const QPointF moved = travel(event, point);
    // With a threshold of 10, a move of (6, 8) has travelled 10 and starts a drag; measured along
    // the horizontal axis it is only 6 and doesn't.
    const double travelled = options_.thresholdAlongAxis ? std::abs(along(moved)) : std::hypot(moved.x(), moved.y());
    if (!dragging_ && (options_.threshold < 0 || travelled >= options_.threshold)) {
        dragging_ = true;
        stopLongPress();
    }
    if (dragging_) {
        // The translation counts from the press, not from where the threshold was crossed, so the
        // first report of a drag already includes that distance.
        if (handlers_.changed)
            handlers_.changed(along(moved));
        if (handlers_.translated)
            handlers_.translated(moved);
    }
    return true;
}

bool DragTracker::release(const QMouseEvent& event, QPointF point)
{
    if (event.button() != Qt::LeftButton || !pressed_)
        return false;
    // The flags are cleared before the handlers run, so a handler that asks sees neither a press
    // nor a drag.
    pressed_ = false;
    stopLongPress();
    const QPointF moved = travel(event, point);
    const bool suppressed = std::exchange(tapSuppressed_, false);
    // A drag comes first: it reports its end even if the press was also a long press or a double
    // tap.
    if (std::exchange(dragging_, false)) {
        lastTap_.reset();
        if (handlers_.ended)
            handlers_.ended(along(moved));
        if (handlers_.translationEnded)
            handlers_.translationEnded(moved);
    } else if (longPressed_ || suppressed) {
        lastTap_.reset();
    } else {
        // Keeps the time and place of the press, which isSecondTap compares with the next press,
        // while the handler gets the point of release.
        lastTap_ = LastTap{pressTimestamp_, pressPoint_};
        if (handlers_.tapped)
            handlers_.tapped(point);
    }
    if (handlers_.released)
        handlers_.released(point);
    return true;
}

void DragTracker::cancel()
{
    stopLongPress();
    // With pressed_ off, the moves and the release that follow are refused until a new press.
    pressed_ = false;
    dragging_ = false;
    longPressed_ = false;
    tapSuppressed_ = false;
    lastTap_.reset();
}

void DragTracker::startLongPress()
{
    stopLongPress();
    if (options_.longPressDuration <= 0)
        return;
    longPress_ = std::make_shared<DispatchWorkItem>([this] {
        // A press that ended or became a drag is no long press, even if the item still runs.
        if (!pressed_ || dragging_)
            return;
        longPressed_ = true;
        if (handlers_.longPressed)
            handlers_.longPressed(pressPoint_);
    });
    MainQueue::asyncAfter(options_.longPressDuration, longPress_);
}

void DragTracker::stopLongPress()
{
    if (longPress_)
        longPress_->cancel();
    longPress_.reset();
}

} // namespace kiplo
