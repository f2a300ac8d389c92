// The rotating zoom dial: its angles and ticks as plain functions, and the dial dragged on its
// touch area in a shown window.

#include "controls/RotatingCircleView.h"
#include "controls/RotatingDialGeometry.h"

#include <cmath>
#include <gtest/gtest.h>

#include "controls_test_support.h"

using namespace kiplo;
using namespace kiplo::controls;
using kiplo::testing::Stage;

TEST(RotatingDialGeometry, AnglesValuesAndTicks)
{
    EXPECT_DOUBLE_EQ(kDialAngleMax - kDialAngleMin, 2.0923007072908018);
    struct Case {
        const char* name;
        double got, expected;
    };
    // The angle runs against the value: the largest angle is the smallest zoom. A point of drag is
    // 0.02 rad, so 10 points down take 0.2 off the angle, which gives 1 + 7 × 0.2 / 2.0923 = 1.669
    // on a scale of 1 … 8. Drags past either end are held at the limit.
    const Case cases[] = {
        {"A_max is the smallest value", dialValueAt(kDialAngleMax, 1, 8), 1.0},
        {"A_min the largest", dialValueAt(kDialAngleMin, 1, 8), 8.0},
        {"8 turns to A_min", dialAngleFor(8, 1, 8), kDialAngleMin},
        {"1 turns to A_max", dialAngleFor(1, 1, 8), kDialAngleMax},
        {"50 points up from A_max stay there", dialAngleAfterDrag(kDialAngleMax, -50), kDialAngleMax},
        {"10 points down turn 0.2 rad", dialAngleAfterDrag(kDialAngleMax, 10), kDialAngleMax - 0.2},
        {"far down stops at A_min", dialAngleAfterDrag(kDialAngleMax, 1000), kDialAngleMin},
        {"1 + 7 × 0.2 / 2.0923…", dialValueAt(kDialAngleMax - 0.2, 1, 8), 1.6691198808668277},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.got, c.expected);
    }

    const auto ticks = dialTicks(150);
    ASSERT_EQ(ticks.size(), 56u);
    EXPECT_EQ(ticks.front().angle, kDialAngleMin);
    // Each tick's angle comes from its index in one fused step, so errors do not add up along the
    // scale. The exact comparison pins that formula, and the next line pins its result.
    EXPECT_EQ(ticks.back().angle, std::fma(55.0, kDialTickStep, kDialAngleMin));
    EXPECT_DOUBLE_EQ(ticks.back().angle, 2.5884978136327899);
    // Every fifth tick, counted from 0, reaches further in and is fully opaque. Tick 55 is a
    // multiple of five too, so the scale begins and ends with a long one.
    for (std::size_t k : {0u, 5u, 55u}) {
        EXPECT_EQ(ticks[k].innerRadius, 136) << k;
        EXPECT_EQ(ticks[k].opacity, 1) << k;
    }
    EXPECT_EQ(ticks[1].innerRadius, 140);
    EXPECT_EQ(ticks[1].opacity, 0.5);

    // The closed touch area is a square as wide as the dial, centred in its height: (300 − 100) /
    // 2 = 100 from the top.
    EXPECT_EQ(dialTouchArea(100, 300), QRectF(0, 100, 100, 100));
    EXPECT_EQ(dialLabelCentreClosed(100, 300), QPointF(50, 151));
    EXPECT_EQ(dialLabelCentreOpen(300), QPointF(35, 151));
    EXPECT_EQ(dialDimmedBox(100, 300), QRectF(38, 135, 50, 30));
}

namespace {

// Records what the delegate receives, as floats. The closure in the fixture receives doubles, so
// the two lists are checked separately.
struct ZoomReports : RotatingCircleView_Delegate {
    std::vector<float> values;
    void setZoomFactor(float value) override { values.push_back(value); }
};

} // namespace

class ZoomDialTest : public kiplo::testing::ControlTest {
protected:
    // A 100 × 300 dial at (200, 50) in a shown window, laid out: its touch area is (200, 150) …
    // (300, 250).
    RotatingCircleView* showDial(Stage& stage, ZoomReports& reports)
    {
        auto* dial = kiplo::testing::placeControl<RotatingCircleView>(stage, reports, QRect(200, 50, 100, 300));
        // The closure writes into the fixture, which outlives the Stage local to each test, so the
        // captured pointer stays good for as long as the dial exists.
        dial->onValueChanged = [this](double v) { closure.push_back(v); };
        EXPECT_TRUE(stage.show());
        EXPECT_FALSE(dial->isLaidOut());
        EXPECT_EQ(dial->viewAlpha(), 0) << "hidden until its first layout is done";
        kiplo::testing::advance(0.1);
        // Drops whatever the first layout sent through the closure, so the tests count only their
        // own calls. The delegate's list is left alone, which lets the next test prove that the
        // layout tells the delegate nothing.
        closure.clear();
        return dial;
    }
    std::vector<double> closure;
};

TEST_F(ZoomDialTest, FirstLayoutShowsOnePointZeroAtTheTopOfTheScale)
{
    ZoomReports reports;
    Stage stage;
    auto* dial = showDial(stage, reports);
    EXPECT_TRUE(dial->isLaidOut());
    EXPECT_EQ(dial->viewAlpha(), 1);
    EXPECT_EQ(dial->currentAngle(), kDialAngleMax);
    EXPECT_EQ(dial->currentValue(), 1.0);
    EXPECT_EQ(dial->labelText(), "1.0 x");
    EXPECT_EQ(dial->touchHandlerView()->geometry(), QRect(0, 100, 100, 100));
    EXPECT_TRUE(reports.values.empty());
    EXPECT_FALSE(dial->isOpen());
}

TEST_F(ZoomDialTest, DraggingDownOpensTheDialAndRaisesTheZoom)
{
    ZoomReports reports;
    Stage stage;
    auto* dial = showDial(stage, reports);
    const QImage closed = kiplo::testing::paintedWindow(stage.host());

    kiplo::testing::press(stage.host(), {250, 200});
    // Ten points down give 0.2 rad and so 1.669, which the label rounds to one decimal. The two
    // closure calls belong to this move alone; opening the dial on the press sends none.
    kiplo::testing::moveTo(stage.host(), {250, 210});
    EXPECT_TRUE(dial->isOpen());
    EXPECT_DOUBLE_EQ(dial->currentValue(), 1.6691198808668277);
    EXPECT_EQ(dial->labelText(), "1.7 x");
    EXPECT_EQ(reports.values, std::vector<float>{1.66911983f});
    EXPECT_EQ(closure.size(), 2u) << "the closure twice per move";
    dial->finishAnimations();
    EXPECT_EQ(dial->touchHandlerView()->geometry(), QRect(0, 0, 100, 300)) << "the whole dial takes the drag";

    // Open: the circle's dark arc covers the dial's left part, with its ticks, and the label
    // moved left.
    const QImage open = kiplo::testing::paintedWindow(stage.host());
    using kiplo::testing::meanColor;
    EXPECT_LT(meanColor(open, QRect(280, 60, 16, 60)).luma(), meanColor(closed, QRect(280, 60, 16, 60)).luma() - 10);
    EXPECT_GT(kiplo::testing::differingPixels(closed, open, QRect(200, 50, 30, 300), 30), 40) << "ticks at the rim";
    // Counts light pixels, which stand for the digits of the label. QRect::right() and bottom()
    // name the last pixel inside the rectangle, so the loops include them.
    auto whitePixels = [](const QImage& image, QRect r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qGray(image.pixel(x, y)) > 180;
        return n;
    };
    EXPECT_GT(whitePixels(open, QRect(205, 186, 35, 30)), 15) << "the value at the left, larger";
    EXPECT_EQ(whitePixels(closed, QRect(205, 186, 35, 30)), 0);
    EXPECT_EQ(whitePixels(open, QRect(268, 186, 30, 30)), 0) << "gone from its box";
    EXPECT_GT(whitePixels(closed, QRect(268, 186, 30, 30)), 15);

    // Opening moves the top of the touch area from window y 150 to 50, so the resting finger goes
    // from 60 to 160 in the area's own coordinates. Taken as movement, those 100 points would push
    // the zoom to its maximum.
    kiplo::testing::release(stage.host(), {250, 210});
    EXPECT_FALSE(dial->isOpen());
    EXPECT_DOUBLE_EQ(dial->currentValue(), 1.6691198808668277) << "the area grew under a finger that did not move";
    // The release is a pan event too: the closure twice and the delegate once for each.
    EXPECT_GE(closure.size(), 4u);
    // Holds for however many pan events the press, move and release produced, so it does not
    // depend on their exact number.
    EXPECT_EQ(closure.size(), 2 * reports.values.size());
    dial->finishAnimations();
    EXPECT_EQ(dial->circleAlpha(), 0);
    EXPECT_EQ(dial->touchHandlerView()->geometry(), QRect(0, 100, 100, 100));

    // Up 50 points from 1.0: the angle is already at its limit.
    dial->animateRotation(1);
    kiplo::testing::drag(stage.host(), {250, 200}, {250, 150}, 5, 0);
    EXPECT_EQ(dial->currentAngle(), kDialAngleMax);
    EXPECT_EQ(dial->currentValue(), 1.0);
}

TEST_F(ZoomDialTest, TurningFromOutsideStaysClosedAndIgnoresValuesOutsideTheRange)
{
    ZoomReports reports;
    Stage stage;
    auto* dial = showDial(stage, reports);
    // The range is 1 … 8 here. Values outside it are ignored, not moved to the nearest end:
    // neither the angle nor the listeners notice them.
    dial->animateRotation(0.5);
    dial->animateRotation(8.5);
    EXPECT_TRUE(reports.values.empty());
    EXPECT_EQ(dial->currentValue(), 1.0);
    EXPECT_TRUE(closure.empty());

    dial->animateRotation(8);
    EXPECT_EQ(reports.values, std::vector<float>{8});
    // The current angle changes at once, while the shown angle follows through an animation; hence
    // the shown one is checked only after the animations are finished.
    EXPECT_EQ(dial->currentAngle(), kDialAngleMin);
    EXPECT_EQ(dial->labelText(), "8.0 x");
    EXPECT_FALSE(dial->isOpen());
    dial->finishAnimations();
    EXPECT_EQ(dial->shownAngle(), kDialAngleMin) << "turned in 0.3 s";
    EXPECT_EQ(dial->circleAlpha(), 0);
}

TEST_F(ZoomDialTest, ACancelledDragClosesLikeAnEndedOne)
{
    ZoomReports reports;
    Stage stage;
    auto* dial = showDial(stage, reports);
    kiplo::testing::press(stage.host(), {250, 200});
    kiplo::testing::moveTo(stage.host(), {250, 215});
    ASSERT_TRUE(dial->isOpen());
    dial->touchHandlerView()->cancelPan();
    EXPECT_FALSE(dial->isOpen());
    dial->finishAnimations();
    EXPECT_EQ(dial->touchHandlerView()->geometry(), QRect(0, 100, 100, 100));
    const double value = dial->currentValue();
    // The release at y 215 is still inside the closed touch area, 150 … 250, so an unfinished drag
    // would have handled it. The value must stay as the cancel left it.
    kiplo::testing::release(stage.host(), {250, 215});
    EXPECT_EQ(dial->currentValue(), value) << "the release after a cancel is no pan event";
}

TEST_F(ZoomDialTest, ATapOpensTheDialWhileHeldAndKeepsTheValue)
{
    ZoomReports reports;
    Stage stage;
    auto* dial = showDial(stage, reports);
    dial->animateRotation(3);
    // Turning to 3 reported to both listeners. They are emptied so that the checks after the tap
    // see only what the tap sends.
    reports.values.clear();
    closure.clear();
    kiplo::testing::press(stage.host(), {250, 200});
    EXPECT_TRUE(dial->isOpen());
    kiplo::testing::release(stage.host(), {250, 200});
    EXPECT_FALSE(dial->isOpen());
    // The comparison is exact, so a press and release without movement must not work the value out
    // again from the angle with a rounding error.
    EXPECT_EQ(dial->currentValue(), 3);
    EXPECT_TRUE(reports.values.empty());
    EXPECT_TRUE(closure.empty());
    // Outside the touch area nothing happens.
    kiplo::testing::press(stage.host(), {250, 100});
    EXPECT_FALSE(dial->isOpen());
    kiplo::testing::release(stage.host(), {250, 100});
}
