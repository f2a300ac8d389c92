#include "ui/controls/DragTracker.h"

#include <QMouseEvent>
#include <QWidget>
#include <cmath>
#include <utility>

namespace kiplo {

DragTracker::DragTracker(QWidget* widget, DragTrackerOptions options, DragHandlers handlers)
    : QObject(widget), options_(std::move(options)), handlers_(std::move(handlers))
{
    widget->installEventFilter(this);
}

bool DragTracker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != parent())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return press(static_cast<const QMouseEvent&>(*event), false);
    case QEvent::MouseButtonDblClick:
        return press(static_cast<const QMouseEvent&>(*event), true);
    case QEvent::MouseMove:
        return move(static_cast<const QMouseEvent&>(*event));
    case QEvent::MouseButtonRelease:
        return release(static_cast<const QMouseEvent&>(*event));
    default:
        return false;
    }
}

double DragTracker::along(QPointF v) const
{
    return options_.axis == DragAxis::vertical ? v.y() : v.x();
}

bool DragTracker::press(const QMouseEvent& event, bool secondOfDoubleClick)
{
    if (event.button() != Qt::LeftButton || (options_.accepts && !options_.accepts(event.position())))
        return false;
    pressed_ = true;
    dragging_ = false;
    pressPoint_ = event.position();
    pressOrigin_ = options_.screenDistances ? event.globalPosition() : pressPoint_;
    const bool doubleTap = secondOfDoubleClick && handlers_.doubleTapped;
    tapSuppressed_ = doubleTap;
    if (handlers_.pressed)
        handlers_.pressed(pressPoint_);
    if (doubleTap) {
        handlers_.doubleTapped(pressPoint_);
        return true;
    }
    if (options_.threshold <= 0) {
        dragging_ = true;
        if (handlers_.changed)
            handlers_.changed(0);
    }
    return true;
}

bool DragTracker::move(const QMouseEvent& event)
{
    if (!pressed_)
        return false;
    const QPointF moved = (options_.screenDistances ? event.globalPosition() : event.position()) - pressOrigin_;
    const double travelled = options_.thresholdAlongAxis ? std::abs(along(moved)) : std::hypot(moved.x(), moved.y());
    if (!dragging_ && travelled >= options_.threshold)
        dragging_ = true;
    if (dragging_ && handlers_.changed)
        handlers_.changed(along(moved));
    return true;
}

bool DragTracker::release(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton || !pressed_)
        return false;
    pressed_ = false;
    if (std::exchange(dragging_, false)) {
        if (handlers_.ended)
            handlers_.ended(along((options_.screenDistances ? event.globalPosition() : event.position()) - pressOrigin_));
    } else if (!std::exchange(tapSuppressed_, false) && handlers_.tapped) {
        handlers_.tapped(event.position());
    }
    return true;
}

} // namespace kiplo
