#pragma once
// Screens as a person sees them: a widget shown in a real top-level window, real input events
// sent to it, and the pixels the window system holds for that window after painting
// (QScreen::grabWindow), not a fresh render of the widget tree.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

#include <chrono>
#include <functional>

class QWidget;

namespace kiplo::testing {

// Shows `w` as a top-level window of `size` (its current size when empty) and waits until it is
// exposed and painted. False when the window never became exposed.
bool showWindow(QWidget* w, QSize size = {});

// Lets pending layouts, updates and repaints of every window run, then returns.
void waitForPaint();

// The window's painted pixels, in logical coordinates of `w` (device pixel ratio folded in),
// as ARGB32. Waits for pending paints first. Empty when `w` is not shown.
QImage paintedWindow(QWidget* w);

// The window's painted pixels once they show what `shows` looks for: a change reaches the
// screen some event-loop turns later (a popup's first paint, a frame rendered on a worker), the
// later on a loaded machine. The last pixels when they never do within `timeout` (for the test's
// own checks to report).
QImage paintedWhen(QWidget* w, const std::function<bool(const QImage&)>& shows,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Real input, delivered through the window system's event path to whatever widget is under the
// point (positions in `w`'s coordinates). Each waits for the paints it causes.
void click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void doubleClick(QWidget* w, QPoint at);
// Press at `from`, `steps` moves along the line, release at `to`; `stepMs` between events.
void drag(QWidget* w, QPoint from, QPoint to, int steps = 8, int stepMs = 10);
void press(QWidget* w, QPoint at);
void moveTo(QWidget* w, QPoint at);
void release(QWidget* w, QPoint at);
// One wheel event of `angleDelta` eighths of a degree (120 = one notch) at `at`, delivered as the
// window system's: what the widget under the pointer ignores goes on to its parents.
void wheel(QWidget* w, QPoint at, QPoint angleDelta, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Mean colour of `rect` of `image` (each channel 0…255).
struct MeanColor {
    double r = 0, g = 0, b = 0, a = 0;
    double luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};
MeanColor meanColor(const QImage& image, QRect rect);
// Pixels of `rect` that differ between `a` and `b` by more than `tolerance` in any channel.
int differingPixels(const QImage& a, const QImage& b, QRect rect, int tolerance = 0);

} // namespace kiplo::testing
