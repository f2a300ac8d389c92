// The gesture kit: one table of event sequences, each event at a time on a manual clock (long
// presses wait on the main-queue clock, double taps read the events' timestamps), and the
// callbacks a drag tracker (free axis, threshold 10, long press 0.5 s, double tap 0.3 s / 8
// points) and a pinch tracker (threshold 0.05, 1.1 a notch) make of them. Events the trackers
// leave alone reach the widget, which notes them too.
#include "platform/MainQueue.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/PinchTracker.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "TestSupport.h"

using namespace kiplo;
namespace kt = kiplo::testing;

namespace {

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

struct GestureCase {
    const char* name;
    std::vector<Step> steps;
    const char* expected;
};

class Pad : public QWidget {
public:
    std::string log;
    void note(const std::string& text) { log += (log.empty() ? "" : " ") + text; }

protected:
    void mousePressEvent(QMouseEvent*) override { note("widget-press"); }
    void mouseReleaseEvent(QMouseEvent*) override { note("widget-release"); }
    void wheelEvent(QWheelEvent*) override { note("widget-wheel"); }
};

std::string point(QPointF p) { return std::to_string(int(p.x())) + "," + std::to_string(int(p.y())); }

std::string scale(double m)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", m);
    return text;
}

void send(QWidget& widget, const Step& step)
{
    const QPointF at(100 + step.x, 100 + step.y);
    const QPointF global = widget.mapToGlobal(at);
    const auto timestamp = quint64(1000000 + step.t * 1000);
    auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, global, button, buttons, Qt::NoModifier);
        e.setTimestamp(timestamp);
        QApplication::sendEvent(&widget, &e);
    };
    auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        QWheelEvent e({100, 100}, widget.mapToGlobal(QPointF(100, 100)), {}, QPoint(int(step.x), int(step.y)),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&widget, &e);
    };
    auto gesture = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, at, at, global, value, {});
        QApplication::sendEvent(&widget, &e);
    };
    switch (step.kind) {
    case Step::press: mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton); break;
    case Step::move: mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton); break;
    case Step::release: mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton); break;
    case Step::doubleClick: mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton); break;
    case Step::rightPress: mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton); break;
    case Step::rightRelease: mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton); break;
    case Step::wheel: wheel(Qt::NoModifier); break;
    case Step::ctrlWheel: wheel(Qt::ControlModifier); break;
    case Step::pinchBegin: gesture(Qt::BeginNativeGesture, 0); break;
    case Step::pinchStep: gesture(Qt::ZoomNativeGesture, step.x); break;
    case Step::pinchEnd: gesture(Qt::EndNativeGesture, 0); break;
    case Step::wait:
    case Step::cancel: break;
    }
}

const std::vector<GestureCase>& cases()
{
    using S = Step;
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

} // namespace

TEST(GestureKit, EventSequencesMakeTheExpectedCallbacks)
{
    for (const GestureCase& c : cases()) {
        SCOPED_TRACE(c.name);
        kt::useManualScheduler();
        Pad pad;
        pad.resize(300, 300);
        DragTrackerOptions drag;
        drag.threshold = 10;
        drag.axis = DragAxis::free;
        drag.longPressDuration = 0.5;
        drag.doubleTapInterval = 0.3;
        drag.doubleTapDistance = 8;
        DragHandlers h;
        h.pressed = [&](QPointF) { pad.note("press"); };
        h.translated = [&](QPointF t) { pad.note("drag " + point(t)); };
        h.translationEnded = [&](QPointF t) { pad.note("end " + point(t)); };
        h.tapped = [&](QPointF) { pad.note("tap"); };
        h.doubleTapped = [&](QPointF) { pad.note("double"); };
        h.longPressed = [&](QPointF) { pad.note("long"); };
        h.released = [&](QPointF) { pad.note("up"); };
        auto* tracker = new DragTracker(&pad, drag, std::move(h));
        new PinchTracker(&pad, {.threshold = 0.05, .notchFactor = 1.1},
                         {[&](double m) { pad.note("pinch " + scale(m)); },
                          [&](double m) { pad.note("pinched " + scale(m)); }});
        const double start = MainQueue::now();
        for (const Step& step : c.steps) {
            kt::advance(start + step.t - MainQueue::now());
            if (step.kind == Step::cancel)
                tracker->cancel();
            send(pad, step);
        }
        EXPECT_EQ(pad.log, c.expected);
        EXPECT_FALSE(tracker->isPressed());
        EXPECT_FALSE(tracker->isDragging());
    }
}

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
        new DragTracker(&pad, o, std::move(h));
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
        new DragTracker(&pad, {.threshold = 50}, std::move(h));
        for (const Step& step : std::vector<Step>{{Step::press}, {Step::release}, {Step::press, s.t, s.x}, {Step::release, s.t, s.x}})
            send(pad, step);
        EXPECT_EQ(doubleTaps, s.doubleTaps) << s.name;
    }
}
