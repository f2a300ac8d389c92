#pragma once
// The left-button press, drag, tap and double tap of a control, tracked once for every control
// that slides or scrolls. A press becomes a drag once the pointer has moved `threshold` points
// (at once when the threshold is 0); the drag reports its translation along one axis from the
// press point. A release without a drag is a tap. With a double-tap handler, the second press of
// a double click is a double tap and its release taps nothing; without one it is a plain press,
// as Qt treats it.
//
// The tracker watches its widget's mouse events (an event filter); the control keeps only what
// a translation, a tap or a double tap means to it.

#include <QObject>
#include <QPointF>
#include <functional>

class QMouseEvent;
class QWidget;

namespace kiplo {

enum class DragAxis { horizontal, vertical };

struct DragTrackerOptions {
    // Points the pointer travels before a press becomes a drag; 0 starts the drag at the press.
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
};

struct DragHandlers {
    std::function<void(QPointF)> pressed;
    // The translation along the axis since the press, on every move of a drag (0 when the drag
    // starts at the press).
    std::function<void(double)> changed;
    std::function<void(double)> ended;
    std::function<void(QPointF)> tapped;
    std::function<void(QPointF)> doubleTapped;
};

class DragTracker : public QObject {
public:
    // Watches `widget` (which becomes the tracker's parent).
    DragTracker(QWidget* widget, DragTrackerOptions options, DragHandlers handlers);

    bool isPressed() const { return pressed_; }
    bool isDragging() const { return dragging_; }
    QPointF pressPoint() const { return pressPoint_; }
    const DragTrackerOptions& options() const { return options_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool press(const QMouseEvent& event, bool secondOfDoubleClick);
    bool move(const QMouseEvent& event);
    bool release(const QMouseEvent& event);
    double along(QPointF v) const;

    DragTrackerOptions options_;
    DragHandlers handlers_;
    bool pressed_ = false;
    bool dragging_ = false;
    bool tapSuppressed_ = false;
    QPointF pressPoint_;
    QPointF pressOrigin_; // where the travel is measured from: the press, on screen or in the widget
};

} // namespace kiplo
