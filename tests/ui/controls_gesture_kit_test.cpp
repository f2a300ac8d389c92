// The gesture kit: one table of event sequences, each event at a time on a manual clock (long
// presses wait on the main-queue clock, double taps read the events' timestamps), and the
// callbacks a drag tracker (free axis, threshold 10, long press 0.5 s, double tap 0.3 s / 8
// points) and a pinch tracker (threshold 0.05, 1.1 a notch) make of them, fed directly and
// through a watcher on a widget. Events the trackers leave alone reach the widget, which notes
// them too. The callbacks go to a recording control that fails the test when they come in an
// order no gesture makes. Last, a watcher over a widget and its children.
#include "platform/MainQueue.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/GestureWatcher.h"
#include "ui/controls/PinchTracker.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CallRecorder.h"
#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
namespace kt = kiplo::testing;

namespace {

// `t` comes before the distances, so {S::release, 0.1} is a release after 0.1 s at the press
// point, and {S::move, 0.1, 6, 8} a move to 6 right and 8 down of it. The offsets count from the
// start point (100, 100), not from the step before.
struct Step {
    enum Kind {
        press,
        move,
        release,
        doubleClick, // the platform's own double click
        rightPress,
        rightRelease,
        wheel,       // x, y: the angle delta
        ctrlWheel,
        pinchBegin,
        pinchStep,   // x: the gesture's value
        pinchEnd,
        wait,        // only the clock moves
        cancel,      // the control forgets the press
    } kind;
    double t = 0; // seconds
    double x = 0;
    double y = 0;
};

// `expected` is what the recorder's line() gives after the last step: the notes in the order they
// came, a space between them. Words that begin with "widget-" come from the widget itself and drop
// out when no widget takes part.
struct GestureCase {
    const char* name;
    std::vector<Step> steps;
    const char* expected;
};

std::string point(QPointF p) { return std::to_string(int(p.x())) + "," + std::to_string(int(p.y())); }

// Three decimals keep rounding noise out of the comparison: √1.1 = 1.0488… becomes "1.049", 1.1⁻²
// = 0.8264… becomes "0.826".
std::string scale(double m)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", m);
    return text;
}

// A control as the trackers see it: it notes every callback and fails the test when one comes
// in an order no gesture makes (a move before its press, an end without a drag, a second press
// before the release, a tap after a drag, a pinch's end without a change ...).
class RecordingControl {
public:
    // Both sets of handlers hold `this`, so the control must outlive the trackers it is given to.
    // The tests declare it before the widget or tracker, which are then destroyed first.
    explicit RecordingControl(kt::CallRecorder& calls) : calls_(calls) {}

    // Each handler checks the order first, then updates the press, then notes the call, so a
    // failure's text shows the calls before the wrong one. `press_` is tested before its flags are
    // written, because check() doesn't stop the handler: a callback out of order is reported and
    // goes on without touching an empty optional.
    DragHandlers dragHandlers()
    {
        DragHandlers h;
        h.pressed = [this](QPointF) {
            check(!press_, "a second press before the release");
            press_ = Press{};
            calls_.note("press");
        };
        h.translated = [this](QPointF t) {
            check(press_ && !press_->ended && !press_->tapped && !press_->doubleTapped,
                  "a move without a press to drag");
            if (press_)
                press_->dragging = true;
            calls_.note("drag " + point(t));
        };
        h.translationEnded = [this](QPointF t) {
            check(press_ && press_->dragging && !press_->ended, "an end without a drag");
            if (press_)
                press_->ended = true;
            calls_.note("end " + point(t));
        };
        // Stricter than the drag: after a long press a tap is wrong, since a press held for 0.5 s
        // ends with "long up" and no tap.
        h.tapped = [this](QPointF) {
            check(press_ && !press_->dragging && !press_->tapped && !press_->doubleTapped && !press_->longPressed,
                  "a tap that is no plain press");
            if (press_)
                press_->tapped = true;
            calls_.note("tap");
        };
        h.doubleTapped = [this](QPointF) {
            check(press_ && !press_->dragging && !press_->tapped && !press_->doubleTapped, "a double tap out of turn");
            if (press_)
                press_->doubleTapped = true;
            calls_.note("double");
        };
        h.longPressed = [this](QPointF) {
            check(press_ && !press_->dragging && !press_->longPressed, "a long press out of turn");
            if (press_)
                press_->longPressed = true;
            calls_.note("long");
        };
        // Both flags false is a tap or a long press, both true a finished drag; a drag without its
        // end makes them differ. The reset lets the next press in.
        h.released = [this](QPointF) {
            check(press_ && press_->dragging == press_->ended, "a release without a press, or before its drag's end");
            press_.reset();
            calls_.note("up");
        };
        return h;
    }

    // `pinching_` goes up with a change and down with the end, so repeated changes are fine, but
    // an end on its own fails. A turn of the wheel with Ctrl sends one of each.
    PinchHandlers pinchHandlers()
    {
        return {[this](double m) {
                    pinching_ = true;
                    calls_.note("pinch " + scale(m));
                },
                [this](double m) {
                    check(pinching_, "a pinch's end without a change");
                    pinching_ = false;
                    calls_.note("pinched " + scale(m));
                }};
    }

    // The control forgets its press (the tracker was cancelled).
    void cancelled() { press_.reset(); }
    // No gesture is left half-way.
    void expectAtRest() const
    {
        EXPECT_FALSE(press_) << "a press without its release after \"" << calls_.line() << "\"";
        EXPECT_FALSE(pinching_) << "a pinch without its end after \"" << calls_.line() << "\"";
    }

private:
    struct Press {
        bool dragging = false, ended = false, tapped = false, doubleTapped = false, longPressed = false;
    };
    void check(bool legal, const char* what) const
    {
        if (!legal)
            ADD_FAILURE() << what << " after \"" << calls_.line() << "\"";
    }

    kt::CallRecorder& calls_;
    std::optional<Press> press_;
    bool pinching_ = false;
};

// The overrides don't pass events on to QWidget, whose default for a double click calls
// mousePressEvent(), so one left to the widget would read "widget-press". Moves leave no note.
class Pad : public QWidget {
public:
    explicit Pad(kt::CallRecorder& calls) : calls_(calls) {}

protected:
    void mousePressEvent(QMouseEvent*) override { calls_.note("widget-press"); }
    void mouseReleaseEvent(QMouseEvent*) override { calls_.note("widget-release"); }
    void wheelEvent(QWheelEvent*) override { calls_.note("widget-wheel"); }

private:
    kt::CallRecorder& calls_;
};

// The event of a step, at (100, 100) moved by the step's x and y; none for a wait or a cancel.
std::unique_ptr<QEvent> event(const Step& step, QPointF origin)
{
    const QPointF at(100 + step.x, 100 + step.y);
    const QPointF global = origin + at;
    // Milliseconds: t = 0.3 becomes 1000300. Double taps are told by these stamps, so they have to
    // run in step with the manual clock that the long press waits on.
    const auto timestamp = quint64(1000000 + step.t * 1000);
    // As in Qt, `button` is what caused the event and `buttons` what is held after it: no button
    // causes a move, and a release leaves the set empty.
    auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        auto e = std::make_unique<QMouseEvent>(type, at, global, button, buttons, Qt::NoModifier);
        e->setTimestamp(timestamp);
        return e;
    };
    auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        return std::make_unique<QWheelEvent>(QPointF(100, 100), origin + QPointF(100, 100), QPoint(),
                                             QPoint(int(step.x), int(step.y)), Qt::NoButton, modifiers,
                                             Qt::NoScrollPhase, false);
    };
    auto gesture = [&](Qt::NativeGestureType type, double value) {
        return std::make_unique<QNativeGestureEvent>(type, QPointingDevice::primaryPointingDevice(), 2, at, at, global,
                                                     value, QPointF());
    };
    switch (step.kind) {
    case Step::press: return mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    case Step::move: return mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    case Step::release: return mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    case Step::doubleClick: return mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
    case Step::rightPress: return mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
    case Step::rightRelease: return mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
    case Step::wheel: return wheel(Qt::NoModifier);
    case Step::ctrlWheel: return wheel(Qt::ControlModifier);
    case Step::pinchBegin: return gesture(Qt::BeginNativeGesture, 0);
    case Step::pinchStep: return gesture(Qt::ZoomNativeGesture, step.x);
    case Step::pinchEnd: return gesture(Qt::EndNativeGesture, 0);
    case Step::wait:
    case Step::cancel: break;
    }
    return nullptr;
}

// sendEvent() delivers at once and doesn't take ownership, so the unique_ptr frees the event after
// the handlers have run. Waits and cancels have no event and send nothing.
void send(QWidget& widget, const Step& step)
{
    if (auto e = event(step, widget.mapToGlobal(QPointF(0, 0))))
        QApplication::sendEvent(&widget, e.get());
}

// The table's expectations without what reached the widget.
std::string withoutWidget(const std::string& expected)
{
    std::istringstream words(expected);
    std::string word, kept;
    while (words >> word)
        if (word.rfind("widget-", 0) != 0)
            kept += (kept.empty() ? "" : " ") + word;
    return kept;
}

// In the drag rows (6, 7) is √85 ≈ 9.2 from the press and stays a tap, while (6, 8) is 10 and is a
// drag. Double taps go by the way between the two presses: (3, 3) is 4.2 points and 0.3 s is still
// in time, (6, 6) is 8.5 and too far. The platform's own double click counts whatever the
// interval, as the row with 0.4 s expects.
const std::vector<GestureCase>& cases()
{
    using S = Step;
    // In the pinch rows a wheel turn of delta d gives 1.1^(d / 120), so -240 is 1.1⁻² ≈ 0.826 and
    // 60 is 1.1^0.5 ≈ 1.049. Touchpad steps multiply by 1 + value: 1.03 stays under the threshold,
    // 1.03² = 1.0609 passes it and is reported whole, and -0.5 halves that to 0.530. Two steps of
    // 0.02 reach 1.0404 and report nothing, not even an end.
    static const std::vector<GestureCase> table = {
        // Taps and drags: 10 points apart is a drag, reported in both axes.
        {"click", {{S::press}, {S::release, 0.1}}, "press tap up"},
        {"9.2 away is still a tap", {{S::press}, {S::move, 0.1, 6, 7}, {S::release, 0.2, 6, 7}}, "press tap up"},
        {"10 away is a drag",
         {{S::press}, {S::move, 0.1, 6, 8}, {S::move, 0.2, -20, 5}, {S::release, 0.3, -30, 5}},
         "press drag 6,8 drag -20,5 end -30,5 up"},
        {"out and back is a drag", {{S::press}, {S::move, 0.1, 0, 12}, {S::release, 0.2}}, "press drag 0,12 end 0,0 up"},
        {"right button", {{S::rightPress}, {S::rightRelease, 0.1}}, "widget-press widget-release"},
        // Long presses: 0.5 s held without becoming a drag.
        {"released just before the long press", {{S::press}, {S::release, 0.49}}, "press tap up"},
        {"held 0.5 s", {{S::press}, {S::wait, 0.5}, {S::release, 0.8}}, "press long up"},
        {"a long press that moves a little",
         {{S::press}, {S::move, 0.2, 5, 5}, {S::wait, 0.5}, {S::release, 0.7, 5, 5}},
         "press long up"},
        {"a press that moves 10 is no long press",
         {{S::press}, {S::move, 0.2, 10, 0}, {S::wait, 0.6}, {S::release, 0.7, 10, 0}},
         "press drag 10,0 end 10,0 up"},
        {"a long press may still drag",
         {{S::press}, {S::wait, 0.5}, {S::move, 0.6, 0, -15}, {S::release, 0.7, 0, -15}},
         "press long drag 0,-15 end 0,-15 up"},
        {"a cancelled press reports nothing more",
         {{S::press}, {S::cancel, 0.1}, {S::wait, 0.6}, {S::release, 0.7}},
         "press widget-release"},
        // Double taps: the next press within 0.3 s and 8 points of a tap's press.
        {"double tap", {{S::press}, {S::release, 0.05}, {S::press, 0.3, 3, 3}, {S::release, 0.35, 3, 3}},
         "press tap up press double up"},
        {"a double tap slower than the limit",
         {{S::press}, {S::release, 0.05}, {S::press, 0.31}, {S::release, 0.36}},
         "press tap up press tap up"},
        {"a second tap too far away",
         {{S::press}, {S::release, 0.05}, {S::press, 0.1, 6, 6}, {S::release, 0.15, 6, 6}},
         "press tap up press tap up"},
        {"a third quick tap starts again",
         {{S::press}, {S::release, 0.05}, {S::press, 0.1}, {S::release, 0.15}, {S::press, 0.2}, {S::release, 0.25}},
         "press tap up press double up press tap up"},
        {"a drag is no first tap",
         {{S::press}, {S::move, 0.02, 20, 0}, {S::release, 0.04, 20, 0}, {S::press, 0.1, 20, 0}, {S::release, 0.12, 20, 0}},
         "press drag 20,0 end 20,0 up press tap up"},
        {"the platform's double click after the press it belongs to",
         {{S::press}, {S::release, 0.05}, {S::press, 0.2}, {S::doubleClick, 0.2}, {S::release, 0.25}},
         "press tap up press double up"},
        {"the platform's double click beyond our limit",
         {{S::press}, {S::release, 0.05}, {S::press, 0.4}, {S::doubleClick, 0.4}, {S::release, 0.45}},
         "press tap up press double up"},
        {"the platform's double click alone", {{S::doubleClick}, {S::release, 0.05}}, "press double up"},
        // Pinches: Ctrl + wheel notches, and the touchpad past its threshold.
        {"one Ctrl + wheel notch", {{S::ctrlWheel, 0, 0, 120}}, "pinch 1.100 pinched 1.100"},
        {"two notches back", {{S::ctrlWheel, 0, 0, -240}}, "pinch 0.826 pinched 0.826"},
        {"half a notch", {{S::ctrlWheel, 0, 0, 60}}, "pinch 1.049 pinched 1.049"},
        {"a sideways notch", {{S::ctrlWheel, 0, 120, 0}}, "pinch 1.100 pinched 1.100"},
        {"a notch of nothing", {{S::ctrlWheel, 0, 0, 0}}, ""},
        {"a wheel without Ctrl", {{S::wheel, 0, 0, 120}}, "widget-wheel"},
        {"a pinch under the threshold",
         {{S::pinchBegin}, {S::pinchStep, 0.1, 0.02}, {S::pinchStep, 0.2, 0.02}, {S::pinchEnd, 0.3}},
         ""},
        {"a pinch past the threshold",
         {{S::pinchBegin}, {S::pinchStep, 0.1, 0.03}, {S::pinchStep, 0.2, 0.03}, {S::pinchStep, 0.3, -0.5}, {S::pinchEnd, 0.4}},
         "pinch 1.061 pinch 0.530 pinched 0.530"},
        {"each pinch starts from 1, also one whose begin went missing",
         {{S::pinchBegin}, {S::pinchStep, 0.1, 1}, {S::pinchEnd, 0.2}, {S::pinchStep, 0.4, 0.1}, {S::pinchEnd, 0.5}},
         "pinch 2.000 pinched 2.000 pinch 1.100 pinched 1.100"},
        {"a begin restarts a pinch whose end went missing",
         {{S::pinchBegin}, {S::pinchStep, 0.1, 1}, {S::pinchBegin, 0.2}, {S::pinchStep, 0.3, 0.1}, {S::pinchEnd, 0.4}},
         "pinch 2.000 pinch 1.100 pinched 1.100"},
    };
    return table;
}


// Interval and distance for double taps are set here, since by default they follow the platform's,
// and the rows around 0.3 s and 8 points could then turn out differently from system to system.
DragTrackerOptions tableDragOptions()
{
    DragTrackerOptions drag;
    drag.threshold = 10;
    drag.axis = DragAxis::free;
    drag.longPressDuration = 0.5;
    drag.doubleTapInterval = 0.3;
    drag.doubleTapDistance = 8;
    return drag;
}

// The threshold is a distance from a scale of 1 and holds for touchpad pinches; wheel turns are
// reported below it too, as half a notch, 1.049, shows.
constexpr PinchTrackerOptions kTablePinch{.threshold = 0.05, .notchFactor = 1.1};

} // namespace

// Runs each row with a new clock, recorder, widget and watcher, so a pending long press or a first
// tap of one row can't reach into the next. Both trackers sit on the same widget, which gets the
// events that neither of them takes.
TEST(GestureKit, EventSequencesThroughAWatcherMakeTheExpectedCallbacks)
{
    for (const GestureCase& c : cases()) {
        SCOPED_TRACE(c.name);
        kt::useManualScheduler();
        kt::CallRecorder calls;
        RecordingControl control(calls);
        Pad pad(calls);
        pad.resize(300, 300);
        GestureWatcher& watcher = GestureWatcher::of(&pad);
        DragTracker* tracker = watcher.trackDrags(tableDragOptions(), control.dragHandlers());
        watcher.trackPinches(kTablePinch, control.pinchHandlers());
        const double start = MainQueue::now();
        for (const Step& step : c.steps) {
            // Advances by the gap between the step's time and now, before the step is sent, so a
            // long press due by then fires ahead of the step's own event. From a move at 0.2 to a
            // wait at 0.5 the clock goes 0.3 s.
            kt::advance(start + step.t - MainQueue::now());
            // The tracker sends no `released` for a cancelled press, so the recorder has to be
            // told too, or expectAtRest() would find a press left open.
            if (step.kind == Step::cancel) {
                tracker->cancel();
                control.cancelled();
            }
            send(pad, step);
        }
        EXPECT_EQ(calls.line(), c.expected);
        control.expectAtRest();
        EXPECT_FALSE(tracker->isPressed());
        EXPECT_FALSE(tracker->isDragging());
    }
}

// The same table without a widget: the two trackers are fed by hand, with the position given apart
// from the event. What a watcher would pass on to the widget is dropped here, so the "widget-"
// words are taken out of the expectation.
TEST(GestureKit, TrackersFedDirectlyKnowNoWidget)
{
    for (const GestureCase& c : cases()) {
        SCOPED_TRACE(c.name);
        kt::useManualScheduler();
        kt::CallRecorder calls;
        RecordingControl control(calls);
        DragTracker drag(tableDragOptions(), control.dragHandlers());
        PinchTracker pinch(kTablePinch, control.pinchHandlers());
        const double start = MainQueue::now();
        for (const Step& step : c.steps) {
            kt::advance(start + step.t - MainQueue::now());
            if (step.kind == Step::cancel) {
                drag.cancel();
                control.cancelled();
            }
            if (auto e = event(step, QPointF(500, 500))) {
                const QPointF at(100 + step.x, 100 + step.y);
                // feed() tells whether the tracker took the event; the pinch tracker sees just
                // what the drag tracker left.
                if (!drag.feed(*e, at))
                    pinch.feed(*e, at);
            }
        }
        EXPECT_EQ(calls.line(), withoutWidget(c.expected));
        control.expectAtRest();
    }
}

TEST(GestureKit, TheRecordingControlFailsOnCallbacksOutOfOrder)
{
    struct Case {
        const char* name;
        std::function<void(DragHandlers&, PinchHandlers&)> calls;
        // A part of the expected message. The two rows that end in `released` meet the same check
        // and pick different halves of its text.
        const char* failure;
    };
    const Case cases[] = {
        {"a move before a press", [](DragHandlers& d, PinchHandlers&) { d.translated({1, 0}); },
         "a move without a press to drag"},
        {"an end without a drag",
         [](DragHandlers& d, PinchHandlers&) {
             d.pressed({});
             d.translationEnded({});
         },
         "an end without a drag"},
        {"two presses",
         [](DragHandlers& d, PinchHandlers&) {
             d.pressed({});
             d.pressed({});
         },
         "a second press before the release"},
        {"a tap after a drag",
         [](DragHandlers& d, PinchHandlers&) {
             d.pressed({});
             d.translated({12, 0});
             d.translationEnded({12, 0});
             d.tapped({});
         },
         "a tap that is no plain press"},
        {"a release in the middle of a drag",
         [](DragHandlers& d, PinchHandlers&) {
             d.pressed({});
             d.translated({12, 0});
             d.released({});
         },
         "before its drag's end"},
        {"a release without a press", [](DragHandlers& d, PinchHandlers&) { d.released({}); }, "a release without a press"},
        {"a pinch's end alone", [](DragHandlers&, PinchHandlers& p) { p.ended(1.1); }, "a pinch's end without a change"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kt::CallRecorder calls;
        // A new recorder per row, since several rows leave a press or a drag half-way; that is
        // also why expectAtRest() isn't called in this loop.
        RecordingControl control(calls);
        DragHandlers drag = control.dragHandlers();
        PinchHandlers pinch = control.pinchHandlers();
        // Passes if the calls make exactly one non-fatal failure that contains the text. The calls
        // before the wrong one, such as the press and the move before an early release, therefore
        // have to be legal.
        EXPECT_NONFATAL_FAILURE(c.calls(drag, pinch), c.failure);
    }
    // What the trackers make of a plain drag passes.
    kt::CallRecorder calls;
    RecordingControl control(calls);
    DragHandlers drag = control.dragHandlers();
    drag.pressed({});
    drag.translated({12, 0});
    drag.translationEnded({12, 0});
    drag.released({});
    control.expectAtRest();
    EXPECT_EQ(calls.line(), "press drag 12,0 end 12,0 up");
}

// `changed` gets a single number: x, y or, for a free axis, the length of the way, which has no
// sign. For (3, 4) and (-6, 8) that is 3 and -6, 4 and 8, or 5 and 10. The leading 0 is the press,
// which starts the drag at once without a threshold.
TEST(GestureKit, OneAxisDragsReportTheirAxisAndBothAxes)
{
    for (const DragAxis axis : {DragAxis::horizontal, DragAxis::vertical, DragAxis::free}) {
        QWidget pad;
        std::vector<double> along;
        std::vector<QPointF> both;
        DragHandlers h;
        h.changed = [&](double t) { along.push_back(t); };
        h.ended = [&](double t) { along.push_back(t); };
        h.translated = [&](QPointF t) { both.push_back(t); };
        h.translationEnded = [&](QPointF t) { both.push_back(t); };
        DragTrackerOptions o;
        o.axis = axis;
        GestureWatcher::of(&pad).trackDrags(o, std::move(h));
        send(pad, {Step::press});
        send(pad, {Step::move, 0.1, 3, 4});
        send(pad, {Step::release, 0.2, -6, 8});
        const std::vector<double> expected = axis == DragAxis::horizontal ? std::vector<double>{0, 3, -6}
                                             : axis == DragAxis::vertical ? std::vector<double>{0, 4, 8}
                                                                          : std::vector<double>{0, 5, 10};
        EXPECT_EQ(along, expected) << int(axis);
        EXPECT_EQ(both, (std::vector<QPointF>{{0, 0}, {3, 4}, {-6, 8}})) << int(axis);
    }
}

TEST(GestureKit, DoubleTapsFollowThePlatformsIntervalAndDistanceByDefault)
{
    const auto* hints = QGuiApplication::styleHints();
    // Qt gives milliseconds, the steps take seconds. The hints differ between systems, so the rows
    // are built from them: with 400 ms the second press comes at 0.39 s or 0.41 s.
    const double interval = hints->mouseDoubleClickInterval() / 1000.0;
    const double distance = hints->mouseDoubleClickDistance();
    struct Second {
        const char* name;
        double t, x;
        int doubleTaps;
    } seconds[] = {
        {"in time, in place", interval - 0.01, 0, 1},
        {"late", interval + 0.01, 0, 0},
        {"just within the distance", 0.01, distance, 1},
        {"too far", 0.01, distance + 1, 0},
    };
    for (const Second& s : seconds) {
        QWidget pad;
        int doubleTaps = 0;
        DragHandlers h;
        h.doubleTapped = [&](QPointF) { ++doubleTaps; };
        // The threshold keeps a press from turning into a drag at once, which would leave no tap
        // to pair.
        GestureWatcher::of(&pad).trackDrags({.threshold = 50}, std::move(h));
        for (const Step& step : std::vector<Step>{{Step::press}, {Step::release}, {Step::press, s.t, s.x}, {Step::release, s.t, s.x}})
            send(pad, step);
        EXPECT_EQ(doubleTaps, s.doubleTaps) << s.name;
    }
}

namespace {

// A child of the watched widget that notes its presses, releases and wheel turns, and takes its
// presses or leaves them to its parent.
class Child : public QWidget {
public:
    Child(kt::CallRecorder& calls, std::string name, bool takesPresses, QWidget* parent)
        : QWidget(parent), calls_(calls), name_(std::move(name)), takes_(takesPresses)
    {
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        calls_.note(name_ + "-press");
        // An ignored press goes on to the parent widget in Qt, so the watcher can meet the same
        // press again on its way up; the test expects it to be reported once.
        e->setAccepted(takes_);
    }
    void mouseReleaseEvent(QMouseEvent*) override { calls_.note(name_ + "-release"); }
    void wheelEvent(QWheelEvent*) override { calls_.note(name_ + "-wheel"); }

private:
    kt::CallRecorder& calls_;
    std::string name_;
    bool takes_;
};

} // namespace

TEST(GestureWatcher, OverASubtreeEachEventIsSeenOnceInTheWidgetsCoordinatesAndChildrenKeepTheirPresses)
{
    kt::CallRecorder calls;
    RecordingControl control(calls);
    QWidget root;
    auto* taker = new Child(calls, "taker", true, &root);
    taker->setGeometry(20, 20, 100, 100);
    auto* leaver = new Child(calls, "leaver", false, &root);
    leaver->setGeometry(160, 20, 100, 100);
    auto* watcher = new GestureWatcher(&root, GestureWatcher::Reach::subtree);
    DragHandlers drag = control.dragHandlers();
    // The init-capture copies the recorder's handler before the assignment replaces it, so the
    // wrapper calls the original and not itself. The point follows the tap as a second note.
    drag.tapped = [&, tapped = drag.tapped](QPointF at) {
        tapped(at);
        calls.note("at " + point(at));
    };
    watcher->trackDrags({.threshold = 10}, std::move(drag));
    watcher->trackPinches(kTablePinch, control.pinchHandlers());
    ASSERT_TRUE(kt::showWindow(&root, QSize(300, 200)));

    // Inside `taker`, where this point is (30, 40); the expected "at 50,60" shows that the tracker
    // gets root's coordinates.
    kt::click(&root, {50, 60});
    EXPECT_EQ(calls.line(), "press taker-press tap at 50,60 up taker-release") << "the child keeps its press";
    calls.clear();
    kt::click(&root, {200, 70});
    EXPECT_EQ(calls.line(), "press leaver-press tap at 200,70 up leaver-release")
        << "once, though the press went on to the parent";
    calls.clear();
    // A grandchild made after the watcher. It covers 30 to 60 in root both ways, so (40, 40) hits
    // it. A child added to a parent already shown stays hidden until its own show().
    auto* late = new Child(calls, "late", true, taker);
    late->setGeometry(10, 10, 30, 30);
    late->show();
    kt::click(&root, {40, 40});
    EXPECT_EQ(calls.line(), "press late-press tap at 40,40 up late-release") << "a child added later";
    calls.clear();
    kt::wheel(&root, {50, 60}, {0, 120}, Qt::ControlModifier);
    EXPECT_EQ(calls.line(), "pinch 1.100 pinched 1.100") << "a pinch is the watcher's alone";
    calls.clear();
    kt::wheel(&root, {50, 60}, {0, 120});
    EXPECT_EQ(calls.line(), "taker-wheel");
    control.expectAtRest();
}

TEST(GestureWatcher, OnAWidgetATakenPressGoesNoFurtherAndAWidgetHasOneWatcher)
{
    kt::CallRecorder calls;
    Pad pad(calls);
    pad.resize(300, 300);
    GestureWatcher& watcher = GestureWatcher::of(&pad);
    EXPECT_EQ(&GestureWatcher::of(&pad), &watcher);
    // The tracker added last is fed first: it takes presses on the top half only, the first one
    // gets the others.
    watcher.trackDrags({.threshold = 10}, {.tapped = calls.noting("bottom")});
    // y is 100 plus the step's: -60 gives 40, in the top half, and 80 gives 180, below it. Had the
    // other tracker been fed the press at 40 as well, "bottom" would come twice.
    watcher.trackDrags({.threshold = 10, .accepts = [](QPointF at) { return at.y() < 150; }},
                       {.tapped = calls.noting("top")});
    send(pad, {Step::press, 0, 0, -60});
    send(pad, {Step::release, 0.1, 0, -60});
    send(pad, {Step::press, 0.2, 0, 80});
    send(pad, {Step::release, 0.3, 0, 80});
    // Neither tracker takes the right button, so the pad's single note comes from this press; the
    // left ones didn't reach it.
    send(pad, {Step::rightPress});
    EXPECT_EQ(calls.line(), "top bottom widget-press");
}
