#pragma once
// Gesture recognition apart from delivery. A tracker (DragTracker, PinchTracker) recognises one
// kind of gesture from the input events it is fed, each with its point in the coordinates the
// tracker reports in; it knows no widget. A watcher delivers the events of a widget, or of a
// widget and everything inside it, to the trackers it holds.
//
//   auto* drag = GestureWatcher::of(this).trackDrags(options, handlers);
//
// The events delivered are the mouse's presses, moves, releases and double clicks, wheel turns
// and native (touchpad) gestures. Each goes to the trackers, the one added last first, until one
// takes it: as with event filters, a tracker added later (an owner's) comes before a control's
// own.
//
// Reach::widget: only the widget's own events; an event a tracker takes goes no further (the
// widget's handlers do not see it). Reach::subtree: the events of the widget and of every widget
// inside it, children added later included, each seen once (an event a child ignores and Qt
// passes on to its parent is not delivered again) and placed in the widget's coordinates. There
// the widgets keep their mouse events: the trackers only watch them; a wheel turn or native
// gesture a tracker takes goes no further.

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <memory>
#include <vector>

class QEvent;
class QWidget;

namespace kiplo {

class DragTracker;
class PinchTracker;
struct DragHandlers;
struct DragTrackerOptions;
struct PinchHandlers;
struct PinchTrackerOptions;

class GestureTracker {
public:
    virtual ~GestureTracker() = default;
    // Takes `event` at `localPoint`; true when the event belongs to the tracker's gesture.
    virtual bool feed(QEvent& event, QPointF localPoint) = 0;
};

class GestureWatcher : public QObject {
    Q_OBJECT
public:
    enum class Reach { widget, subtree };

    // Watches `widget` (which becomes the watcher's parent).
    explicit GestureWatcher(QWidget* widget, Reach reach = Reach::widget);
    ~GestureWatcher() override;

    // The watcher of `widget`'s own events, made on first use; it lives as long as the widget.
    static GestureWatcher& of(QWidget* widget);

    QWidget* widget() const;
    Reach reach() const { return reach_; }

    // Adds a tracker, owned by the watcher, fed before those added before it.
    template <class Tracker>
    Tracker* add(std::unique_ptr<Tracker> tracker)
    {
        Tracker* added = tracker.get();
        trackers_.push_back(std::move(tracker));
        return added;
    }
    DragTracker* trackDrags(DragTrackerOptions options, DragHandlers handlers);
    PinchTracker* trackPinches(PinchTrackerOptions options, PinchHandlers handlers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWidget* widget);
    // Whether `event` reaching `widget` is a copy Qt passes on of one already delivered.
    bool isPassedOn(QWidget* widget, const QEvent& event);
    bool deliver(QWidget* widget, QEvent& event);

    Reach reach_;
    std::vector<std::unique_ptr<GestureTracker>> trackers_;
    // The last event delivered in a subtree, by type, time and place, and the widget it reached.
    struct Sighting {
        int type = 0;
        quint64 timestamp = 0;
        QPointF global;
        QPointer<QWidget> widget;
    } last_;
};

} // namespace kiplo
