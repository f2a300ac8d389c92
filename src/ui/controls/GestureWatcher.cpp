/*
 * Feeds mouse, wheel and native gesture events to trackers by filtering the events of one widget
 * or of a whole subtree. eventFilter lets input through isInput, and deliver maps the point into
 * the watched widget's coordinates and asks the trackers in turn, the newest first. For a subtree,
 * watch puts the filter on every widget, and isPassedOn compares an event with the one kept in
 * last_ to drop Qt's repeats. That check writes last_ as it reads it, so it must run once per
 * event, after the other tests.
 */
#include "ui/controls/GestureWatcher.h"

#include "ui/controls/DragTracker.h"
#include "ui/controls/PinchTracker.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWidget>

namespace kiplo {

namespace {

bool isMouse(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: return true;
    default: return false;
    }
}

bool isInput(const QEvent& event)
{
    return isMouse(event) || event.type() == QEvent::Wheel || event.type() == QEvent::NativeGesture;
}

// Where an input event happened, in the receiving widget's coordinates and on the screen.
QPointF position(const QEvent& event)
{
    // The cast holds for what isInput admits: in Qt 6 mouse, wheel and native gesture events all
    // derive from QSinglePointEvent.
    return static_cast<const QSinglePointEvent&>(event).position();
}

QPointF globalPosition(const QEvent& event)
{
    return static_cast<const QSinglePointEvent&>(event).globalPosition();
}

} // namespace

GestureWatcher::GestureWatcher(QWidget* widget, Reach reach) : QObject(widget), reach_(reach)
{
    if (reach_ == Reach::subtree)
        watch(widget);
    else
        widget->installEventFilter(this);
}

GestureWatcher::~GestureWatcher() = default;

GestureWatcher& GestureWatcher::of(QWidget* widget)
{
    // A subtree watcher on the same widget is passed over, since it would also deliver the
    // children's events.
    for (auto* watcher : widget->findChildren<GestureWatcher*>(Qt::FindDirectChildrenOnly))
        if (watcher->reach() == Reach::widget)
            return *watcher;
    return *new GestureWatcher(widget);
}

QWidget* GestureWatcher::widget() const { return static_cast<QWidget*>(parent()); }

DragTracker* GestureWatcher::trackDrags(DragTrackerOptions options, DragHandlers handlers)
{
    return add(std::make_unique<DragTracker>(std::move(options), std::move(handlers)));
}

PinchTracker* GestureWatcher::trackPinches(PinchTrackerOptions options, PinchHandlers handlers)
{
    return add(std::make_unique<PinchTracker>(options, std::move(handlers)));
}

void GestureWatcher::watch(QWidget* widget)
{
    // Installing the same filter twice is harmless: Qt moves it to the front, so a child added
    // again is still filtered once.
    widget->installEventFilter(this);
    for (QObject* child : widget->children())
        if (child->isWidgetType())
            watch(static_cast<QWidget*>(child));
}

bool GestureWatcher::isPassedOn(QWidget* widget, const QEvent& event)
{
    const auto timestamp = static_cast<const QInputEvent&>(event).timestamp();
    const QPointF global = globalPosition(event);
    const bool copy = int(event.type()) == last_.type && timestamp == last_.timestamp && global == last_.global
                      && last_.widget && widget != last_.widget && widget->isAncestorOf(last_.widget);
    // Recorded for a copy as well, so each step up the parent chain is compared with the step just
    // below it.
    last_ = {int(event.type()), timestamp, global, widget};
    return copy;
}

bool GestureWatcher::deliver(QWidget* widget, QEvent& event)
{
    const QPointF point = widget == this->widget() ? position(event) : widget->mapTo(this->widget(), position(event));
    for (auto tracker = trackers_.rbegin(); tracker != trackers_.rend(); ++tracker)
        if ((*tracker)->feed(event, point))
            return true;
    return false;
}

bool GestureWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (reach_ == Reach::widget) {
        if (widget != this->widget() || !isInput(*event) || !deliver(widget, *event))
            return false;
        // Taken as a handler takes it: a sender that asks whether the widget accepted it hears yes.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::ChildAdded) {
        // The newcomer gets the filter too, so widgets later put inside it are announced here by
        // its own ChildAdded events.
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            watch(static_cast<QWidget*>(child));
        return false;
    }
    // A widget taken out of the subtree keeps the filter until it is gone.
    if (!isInput(*event) || !(widget == this->widget() || this->widget()->isAncestorOf(widget))
        || isPassedOn(widget, *event))
        return false;
    const bool taken = deliver(widget, *event);
    // Returning false lets a mouse event go on to the widget under it, so buttons inside the
    // subtree still get their clicks.
    return taken && !isMouse(*event);
}

} // namespace kiplo
