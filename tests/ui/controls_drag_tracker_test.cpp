// The drag tracker: press, threshold, axis, tap versus drag and double tap, first on a bare
// widget for each control's options, then through the wheel picker (threshold 10), the dial
// (none) and the scroll view (6, along its axis) with the same gestures.
#include "platform/Haptics.h"
#include "platform/Published.h"
#include "ui/controls/DialSliderView.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/VisualEffectScrollView.h"
#include "ui/controls/WheelPicker.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "controls_test_support.h"

using namespace kiplo;

namespace {

// One event of a gesture, placed along and across the control's axis from the press point.
struct Step {
    // `kind` has no default, while the distances start at 0: {S::press} is a press at the start
    // point. A double click stands for one press; its release is a step of its own.
    enum Kind { press, move, release, doubleClick, rightPress, rightRelease } kind;
    double along = 0;
    double across = 0;
};

// `dragged` is a flag and no count, so two drags in one gesture look like one here; the number of
// ends is compared apart from it.
struct Outcome {
    int taps = 0;
    int doubleTaps = 0;
    bool dragged = false;
    bool operator==(const Outcome&) const = default;
};

// Lets a failed EXPECT_EQ print the counts by name instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    return os << "{taps " << o.taps << ", double taps " << o.doubleTaps << ", dragged " << o.dragged << "}";
}

// A gesture and what it is to each control: the wheel picker (threshold 10 as a distance), the
// dial (drags from the press) and the scroll view (threshold 6 along its axis).
struct Gesture {
    const char* name;
    std::vector<Step> steps;
    Outcome wheel, dial, scroll;
};

constexpr Outcome tap{1, 0, false};
constexpr Outcome drag{0, 0, true};
constexpr Outcome nothing{0, 0, false};

// Rows sit on both sides of the limits, which count as reached when met exactly: 6 along is a drag
// for the scroll view, 10 back is one for the wheel. 8 along and 8 across is √128 ≈ 11.3, a drag
// by distance; 3 along and 20 across is 20.2 by distance but 3 along the axis, so the scroll view
// takes it as a tap. Without a threshold, a plain click is a drag for the dial.
const std::vector<Gesture>& gestures()
{
    using S = Step;
    static const std::vector<Gesture> table = {
        {"click", {{S::press}, {S::release}}, tap, drag, tap},
        {"5 along", {{S::press}, {S::move, 5}, {S::release, 5}}, tap, drag, tap},
        {"6 along", {{S::press}, {S::move, 6}, {S::release, 6}}, tap, drag, drag},
        {"9 along", {{S::press}, {S::move, 9}, {S::release, 9}}, tap, drag, drag},
        {"10 back along", {{S::press}, {S::move, -10}, {S::release, -10}}, drag, drag, drag},
        {"8 along 8 across", {{S::press}, {S::move, 8, 8}, {S::release, 8, 8}}, drag, drag, drag},
        {"3 along 20 across", {{S::press}, {S::move, 3, 20}, {S::release, 3, 20}}, drag, drag, tap},
        {"out and back", {{S::press}, {S::move, 30}, {S::move, 0}, {S::release}}, drag, drag, drag},
        {"double click",
         {{S::press}, {S::release}, {S::doubleClick}, {S::release}},
         {1, 1, false},
         drag,
         {2, 0, false}},
        {"right button", {{S::rightPress}, {S::move, 30}, {S::rightRelease, 30}}, nothing, nothing, nothing},
    };
    return table;
}

// Sends `gesture` to `widget` from `start`; `observe` runs after every event.
void play(QWidget* widget, const Gesture& gesture, QPointF start, DragAxis axis, const std::function<void()>& observe)
{
    for (const Step& step : gesture.steps) {
        // `along` becomes x for a horizontal axis and y for a vertical one, so one table serves
        // both kinds of control.
        const QPointF offset = axis == DragAxis::horizontal ? QPointF(step.along, step.across)
                                                            : QPointF(step.across, step.along);
        const QPoint at = (start + offset).toPoint();
        switch (step.kind) {
        case Step::press: QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at); break;
        case Step::move: QTest::mouseMove(widget, at); break;
        case Step::release: QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at); break;
        case Step::doubleClick: QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, at); break;
        case Step::rightPress: QTest::mousePress(widget, Qt::RightButton, Qt::NoModifier, at); break;
        case Step::rightRelease: QTest::mouseRelease(widget, Qt::RightButton, Qt::NoModifier, at); break;
        }
        // Looks after each event, since a drag's traces can be gone at the end: "out and back"
        // returns to where it began.
        observe();
    }
}

// A bare widget with a tracker that records what it reports.
struct Tracked {
    // The handlers hold `this`, so a Tracked has to stay where it was made.
    QWidget widget;
    Outcome outcome;
    std::vector<double> changes;
    std::vector<double> ends;
    DragTracker* tracker;

    Tracked(DragTrackerOptions options, bool doubleTaps)
    {
        widget.resize(300, 300);
        DragHandlers h;
        h.changed = [this](double t) {
            outcome.dragged = true;
            changes.push_back(t);
        };
        h.ended = [this](double t) { ends.push_back(t); };
        h.tapped = [this](QPointF) { ++outcome.taps; };
        // With the handler left unset, the second press of a double click counts as a plain tap:
        // {2, 0, false} in the scroll column against {1, 1, false} in the wheel's.
        if (doubleTaps)
            h.doubleTapped = [this](QPointF) { ++outcome.doubleTaps; };
        tracker = GestureWatcher::of(&widget).trackDrags(std::move(options), std::move(h));
    }
};

DragTrackerOptions options(double threshold, DragAxis axis, bool alongAxis)
{
    DragTrackerOptions o;
    o.threshold = threshold;
    o.axis = axis;
    o.thresholdAlongAxis = alongAxis;
    return o;
}

} // namespace

TEST(DragTracker, GesturesWithEachControlsOptions)
{
    struct Variant {
        const char* name;
        DragTrackerOptions options;
        bool doubleTaps;
        // A pointer to member picks the table's column for this control, so one loop checks the
        // three.
        Outcome Gesture::*expected;
    };
    const Variant variants[] = {
        {"wheel", options(10, DragAxis::horizontal, false), true, &Gesture::wheel},
        {"dial", options(0, DragAxis::horizontal, false), false, &Gesture::dial},
        {"scroll", options(6, DragAxis::vertical, true), false, &Gesture::scroll},
    };
    for (const Variant& v : variants) {
        for (const Gesture& g : gestures()) {
            // A new widget and tracker per gesture, so that a tap at the end of one row can't pair
            // with the next row's press as a double tap.
            Tracked t(v.options, v.doubleTaps);
            play(&t.widget, g, {150, 150}, v.options.axis, [] {});
            const Outcome expected = g.*v.expected;
            EXPECT_EQ(t.outcome, expected) << v.name << ": " << g.name;
            EXPECT_FALSE(t.tracker->isPressed()) << v.name << ": " << g.name;
            EXPECT_FALSE(t.tracker->isDragging()) << v.name << ": " << g.name;
            // With no threshold a double click makes two drags, one per press, so the dial's row
            // expects two ends though `dragged` is a single flag.
            const auto presses = std::count_if(g.steps.begin(), g.steps.end(), [](const Step& s) {
                return s.kind == Step::press || s.kind == Step::doubleClick;
            });
            EXPECT_EQ(t.ends.size(), expected.dragged ? size_t(presses) : 0u)
                << v.name << ": " << g.name << ": every drag ends once";
        }
    }
}

// The distance that starts the drag counts both axes, the report just y. (7, 4) is 8.1 away, no
// drag yet; (6, -8) is exactly 10 and is reported as -8, the full way from the press with no
// threshold taken off.
TEST(DragTracker, ReportsTheTranslationAlongItsAxisFromThePressPoint)
{
    Tracked t(options(10, DragAxis::vertical, false), false);
    QTest::mousePress(&t.widget, Qt::LeftButton, Qt::NoModifier, {100, 100});
    QTest::mouseMove(&t.widget, {107, 104}); // 8.1 from the press: still a press
    EXPECT_TRUE(t.tracker->isPressed());
    EXPECT_FALSE(t.tracker->isDragging());
    QTest::mouseMove(&t.widget, {106, 92}); // 10 away: the drag starts with this move
    EXPECT_TRUE(t.tracker->isDragging());
    QTest::mouseMove(&t.widget, {140, 150});
    QTest::mouseRelease(&t.widget, Qt::LeftButton, Qt::NoModifier, {140, 160});
    // The release brings its own position to ended, 160 - 100 = 60, and adds no change.
    EXPECT_EQ(t.changes, (std::vector<double>{-8, 50}));
    EXPECT_EQ(t.ends, std::vector<double>{60});
    EXPECT_EQ(t.tracker->pressPoint(), QPointF(100, 100));
}

TEST(DragTracker, ScreenDistancesIgnoreTheWidgetMovingUnderTheFinger)
{
    // A touch area that grows while it is dragged: the finger moves 10 down on the screen while
    // the widget moves 30 down, so in the widget the finger moved 20 up.
    for (bool screen : {false, true}) {
        SCOPED_TRACE(screen ? "on the screen" : "in the widget");
        QWidget window;
        window.resize(300, 300);
        auto* area = new QWidget(&window);
        area->setGeometry(0, 100, 100, 100);
        std::vector<double> changes, ends;
        DragTrackerOptions o = options(0, DragAxis::vertical, false);
        o.screenDistances = screen;
        DragHandlers h;
        h.changed = [&](double t) { changes.push_back(t); };
        h.ended = [&](double t) { ends.push_back(t); };
        GestureWatcher::of(area).trackDrags(o, h);
        QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, {50, 50});
        // A press at 50 in an area at 100 is 150 in the window; after this line, 30 in an area at
        // 130 is 160. On the screen the finger went 10 down, in the widget from 50 to 30, 20 up.
        // The shift has to come between press and move, or both measures would agree.
        area->setGeometry(0, 130, 100, 100);
        QTest::mouseMove(area, {50, 30});
        QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, {50, 30});
        // Takes the last entry because, without a threshold, the press itself already reports a
        // change of 0.
        EXPECT_EQ(changes.back(), screen ? 10 : -20);
        EXPECT_EQ(ends, std::vector<double>{screen ? 10.0 : -20.0});
    }
}

TEST(DragTracker, PressesItDoesNotAcceptAreLeftToTheWidget)
{
    DragTrackerOptions o;
    o.accepts = [](QPointF p) { return p.y() < 50; };
    Tracked t(std::move(o), false);
    QTest::mousePress(&t.widget, Qt::LeftButton, Qt::NoModifier, {100, 80});
    // Fifty points would be a drag from an accepted press; after a refused one the moves have no
    // effect either.
    QTest::mouseMove(&t.widget, {150, 80});
    QTest::mouseRelease(&t.widget, Qt::LeftButton, Qt::NoModifier, {150, 80});
    EXPECT_EQ(t.outcome, nothing);
    QTest::mousePress(&t.widget, Qt::LeftButton, Qt::NoModifier, {100, 20});
    EXPECT_TRUE(t.tracker->isDragging()) << "no threshold: the drag starts at the press";
    QTest::mouseRelease(&t.widget, Qt::LeftButton, Qt::NoModifier, {100, 20});
    EXPECT_EQ(t.changes, std::vector<double>{0});
    EXPECT_EQ(t.ends, std::vector<double>{0});
}

TEST(DragTracker, AFirstMoveThresholdStartsTheDragWithTheFirstMoveHoweverShort)
{
    Tracked t(options(DragTrackerOptions::firstMove, DragAxis::horizontal, false), false);
    QTest::mousePress(&t.widget, Qt::LeftButton, Qt::NoModifier, {100, 100});
    EXPECT_FALSE(t.tracker->isDragging()) << "not at the press";
    // A move that goes nowhere (sent as it is: the window system drops such moves itself).
    QMouseEvent still(QEvent::MouseMove, QPointF(100, 100), t.widget.mapToGlobal(QPointF(100, 100)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The event goes straight to the widget. Its translation is 0, the one entry in `changes`, and
    // yet the drag begins.
    QApplication::sendEvent(&t.widget, &still);
    EXPECT_TRUE(t.tracker->isDragging());
    QTest::mouseRelease(&t.widget, Qt::LeftButton, Qt::NoModifier, {103, 100});
    EXPECT_EQ(t.changes, std::vector<double>{0});
    EXPECT_EQ(t.ends, std::vector<double>{3});
    // The count of 1 also shows that the drag before it made no tap.
    QTest::mouseClick(&t.widget, Qt::LeftButton, Qt::NoModifier, {100, 100});
    EXPECT_EQ(t.outcome.taps, 1) << "a press without a move is a tap";
}

// --- the same gestures through the controls ----------------------------------------------------

class DragThroughControls : public ::testing::Test {
protected:
    // With the manual clock, time on the main queue stands still between events; the recorded
    // haptics are what the wheel test counts taps by.
    void SetUp() override
    {
        scheduler = kiplo::testing::useManualScheduler();
        haptics = kiplo::testing::recordHaptics();
    }
    std::shared_ptr<ManualScheduler> scheduler;
    std::shared_ptr<RecordingHapticsSink> haptics;
};

TEST_F(DragThroughControls, WheelPicker)
{
    for (const Gesture& g : gestures()) {
        // The sink is shared by all the rows, so the last row's selections have to go first.
        haptics->clear();
        kiplo::testing::StepPicker s(6);
        auto view = s.show(s.picker(21).contentWidthOption(WidthOption::Fixed(16)), {390, 40});
        s.position.set(3); // the owner moves it: a double tap returns to 6
        view->finishAnimations();
        Outcome seen;
        play(view.get(), g, {195, 20}, DragAxis::horizontal, [&] { seen.dragged |= view->isDragging(); });
        // A tap shows as one selection haptic. The table expects 0 taps for drags, so these must
        // end without one.
        seen.taps = haptics->selections();
        seen.doubleTaps = s.position.value() == 6 ? 1 : 0;
        EXPECT_EQ(seen, g.wheel) << g.name;
    }
}

TEST_F(DragThroughControls, DialSlider)
{
    for (const Gesture& g : gestures()) {
        Published<int> value(5);
        DialSliderView view(Binding<int>::of(value), 0, 20, 10);
        view.resize(200, 60);
        view.show();
        Outcome seen;
        play(&view, g, {100, 20}, DragAxis::horizontal, [&] { seen.dragged |= view.isDragging(); });
        EXPECT_EQ(seen, g.dial) << g.name;
        EXPECT_FALSE(view.isDragging()) << g.name;
        // Holds for the click, the double click and "out and back": the finger ends at 0, so the
        // final value is the start value 5.
        if (g.dial.dragged && g.steps.back().along == 0) {
            EXPECT_EQ(value.value(), 5) << g.name << ": released where it was pressed";
        }
    }
}

TEST_F(DragThroughControls, VisualEffectScrollView)
{
    for (const Gesture& g : gestures()) {
        Published<int> selection(0);
        std::vector<ScrollItem> items;
        for (int i = 0; i < 20; ++i)
            items.push_back({40, [](QPainter& p, const QRectF& f) { p.fillRect(f, Qt::white); }});
        VisualEffectScrollView view(std::move(items), 40, 4, Binding<int>::of(selection));
        view.resize(300, 200);
        view.show();
        // Starting at 100, away from the top, lets the content move either way, as the row with
        // -10 needs.
        view.setScrollOffset(100);
        QSignalSpy tapped(&view, &VisualEffectScrollView::itemTapped);
        Outcome seen;
        // A drag shows as an offset other than 100; |= keeps that for "out and back", whose later
        // events bring the finger home again.
        play(&view, g, {150, 100}, DragAxis::vertical, [&] { seen.dragged |= view.scrollOffset() != 100; });
        seen.taps = int(tapped.count());
        EXPECT_EQ(seen, g.scroll) << g.name;
    }
}
