#pragma once
// The left-button press, drag, tap, double tap and long press of a control, tracked once for
// every control that slides, scrolls or pans. A press becomes a drag once the pointer has moved
// `threshold` points (at once when the threshold is 0); the drag reports its translation along
// one axis from the press point, or in both axes (`DragAxis::free`). A release without a drag is
// a tap.
//
// With a double-tap handler, a press within the double-tap interval and distance of the previous
// tap's press is a double tap, and its release taps nothing; a double click the platform reports
// on its own is one too. Without a handler every press is a plain press. The interval is measured
// with the events' own timestamps, as the platform measures a double click.
//
// With a long-press duration, a press held that long (on the main-queue clock) without becoming
// a drag is a long press, and its release taps nothing; it may still become a drag.
//
// The tracker is fed mouse events with their points (GestureWatcher delivers a widget's); the
// control keeps only what a translation, a tap, a double tap or a long press means to it.

#include "ui/controls/GestureWatcher.h"

#include <QPointF>
#include <functional>
#include <memory>
#include <optional>

class QMouseEvent;

namespace kiplo {

class DispatchWorkItem;

enum class DragAxis { horizontal, vertical, free };

struct DragTrackerOptions {
    // A threshold that starts the drag with the press's first move, however short.
    static constexpr double firstMove = -1;

    // Points the pointer travels before a press becomes a drag; 0 starts the drag at the press,
    // a negative one (firstMove) at its first move.
    double threshold = 0;
    DragAxis axis = DragAxis::horizontal;
    // Measures the threshold along the axis only (a list ignores sideways jitter); otherwise as
    // the distance travelled.
    bool thresholdAlongAxis = false;
    // Which presses are tracked (every press when empty), e.g. only those on a control's canvas.
    std::function<bool(QPointF)> accepts;
    // Measures the travel on the screen rather than in the widget, for a widget that moves or
    // grows while it is dragged.
    bool screenDistances = false;
    // Seconds a press is held without becoming a drag before it is a long press; 0: none.
    double longPressDuration = 0;
    // The longest time (seconds) and distance (points) from one tap's press to the next press
    // for a double tap; negative: the platform's double-click interval and distance.
    double doubleTapInterval = -1;
    double doubleTapDistance = -1;
};

struct DragHandlers {
    std::function<void(QPointF)> pressed;
    // The translation along the axis since the press, on every move of a drag (0 when the drag
    // starts at the press); for a free drag, the distance from the press point.
    std::function<void(double)> changed;
    std::function<void(double)> ended;
    // The same translation in both axes (every axis mode).
    std::function<void(QPointF)> translated;
    std::function<void(QPointF)> translationEnded;
    std::function<void(QPointF)> tapped;
    std::function<void(QPointF)> doubleTapped;
    // The press point, once the press has been held for the long-press duration.
    std::function<void(QPointF)> longPressed;
    // Where a tracked press ends, after whatever its release reports (the end of a long press).
    std::function<void(QPointF)> released;
};

class DragTracker : public GestureTracker {
public:
    DragTracker(DragTrackerOptions options, DragHandlers handlers);
    ~DragTracker() override;

    // Takes the left button's presses, moves, releases and the platform's double clicks.
    bool feed(QEvent& event, QPointF localPoint) override;

    bool isPressed() const { return pressed_; }
    bool isDragging() const { return dragging_; }
    QPointF pressPoint() const { return pressPoint_; }
    // New options from the next press on (a strip turned to the other axis).
    void setOptions(DragTrackerOptions options)
    {
        cancel();
        options_ = std::move(options);
    }

    // Forgets the press in progress without reporting anything more of it (a list that scrolls
    // under the pointer); its release is left to the widget.
    void cancel();

private:
    struct LastTap {
        unsigned long long timestamp; // of its press, milliseconds
        QPointF point;
    };
    bool press(const QMouseEvent& event, QPointF point, bool platformDoubleClick);
    bool move(const QMouseEvent& event, QPointF point);
    bool release(const QMouseEvent& event, QPointF point);
    double along(QPointF v) const;
    QPointF travel(const QMouseEvent& event, QPointF point) const;
    bool isSecondTap(const QMouseEvent& event, QPointF point) const;
    void startLongPress();
    void stopLongPress();

    DragTrackerOptions options_;
    DragHandlers handlers_;
    bool pressed_ = false;
    bool dragging_ = false;
    bool longPressed_ = false;
    bool tapSuppressed_ = false;
    QPointF pressPoint_;
    QPointF pressOrigin_; // where the travel is measured from: the press, on screen or in the widget
    unsigned long long pressTimestamp_ = 0;
    std::optional<LastTap> lastTap_;
    // Cancelled when the press ends and when the tracker goes.
    std::shared_ptr<DispatchWorkItem> longPress_;
};

} // namespace kiplo
