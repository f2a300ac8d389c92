// The wheel picker: its geometry as plain functions, and the widget driven by drags, taps and
// double taps.
#include "platform/Haptics.h"
#include "platform/MainQueue.h"
#include "ui/controls/WheelPicker.h"

#include <QLabel>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "controls_test_support.h"

using namespace kiplo;
using kiplo::testing::StepPicker;

// --- geometry --------------------------------------------------------------------------------

TEST(WheelPickerGeometry, LayoutFromWidthOptionsAndCellSizes)
{
    // Along the strip an item is as long as the width option says, unless a cell size gives its
    // own width. The visible count is the axis length over the item length, capped by the number
    // of items: 390 / 16 is 24.375, capped to 21.
    struct Case {
        const char* name;
        double w, h;
        WheelPickerOrientation orientation;
        WidthOption option;
        std::optional<CellSize> cellSize;
        std::size_t items;
        double itemLength, cellCross, visibleCount;
    };
    using O = WheelPickerOrientation;
    // A cell width of 30 replaces the 60 that VisibleCount(5) gives on 300, so ten cells fit. A
    // cell height changes the cross size and leaves the item length at 60.
    const Case cases[] = {
        {"five visible on 300", 300, 50, O::horizontal, WidthOption::VisibleCount(5), {}, 10, 60, 50, 5},
        {"fewer items than visible", 300, 50, O::horizontal, WidthOption::VisibleCount(5), {}, 3, 60, 50, 3},
        {"ruler ticks", 390, 40, O::horizontal, WidthOption::Fixed(16), {}, 21, 16, 40, 21},
        {"ratio", 200, 30, O::horizontal, WidthOption::Ratio(0.25), {}, 10, 50, 30, 4},
        {"cell width overrides", 300, 50, O::horizontal, WidthOption::VisibleCount(5), CellSize::Width(30), 20, 30, 50, 10},
        {"cell height only", 300, 50, O::horizontal, WidthOption::VisibleCount(5), CellSize::Height(20), 20, 60, 20, 5},
        {"both", 300, 50, O::horizontal, WidthOption::Fixed(10), CellSize::Both(25, 15), 20, 25, 15, 12},
        {"vertical axis is the height", 60, 240, O::vertical, WidthOption::VisibleCount(4), {}, 10, 60, 60, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WheelLayout l = wheelLayout(c.w, c.h, c.orientation, c.option, c.cellSize, c.items);
        EXPECT_DOUBLE_EQ(l.itemLength, c.itemLength);
        EXPECT_DOUBLE_EQ(l.cellCross, c.cellCross);
        EXPECT_DOUBLE_EQ(l.visibleCount, c.visibleCount);
    }
}

TEST(WheelPickerGeometry, DragOfTwoHundredFiftyPointsCommitsStepFour)
{
    // Cell length 16, position 10: t = 100, the strip moves 92 points, release commits 4.
    EXPECT_DOUBLE_EQ(dragTranslation(250), 100);
    EXPECT_NEAR(dampedTranslation(100), 92, 1e-9);
    // Subtracting the offset at rest removes the part that centres position 10 and leaves the
    // movement of the strip, which is the damped 92 and not 100.
    EXPECT_NEAR(stripOffset(390, 16, 10, 100) - stripOffset(390, 16, 10, 0), 92, 1e-9);
    // The step comes from the undamped translation: 10 − 100 / 16 = 3.75, which rounds to 4.
    EXPECT_EQ(dragEndStep(10, 250, 16, 21), 4);
}

// The finger's distance is multiplied by 0.4, divided by the item length and taken off the
// position. The result is rounded first and then held within the list.
TEST(WheelPickerGeometry, DragEndClampsAndRoundsHalvesAwayFromZero)
{
    struct Case {
        double position, finger, itemLength;
        std::size_t count;
        std::optional<int> step;
    };
    // A finger distance of 2000 gives 10 − 800 / 16 = −40, held at 0, and −2000 gives 60, held at
    // 20. An infinite item length divides the translation down to 0 and keeps 5, while a length of
    // 0 makes the quotient infinite, so there is no step to commit.
    const Case cases[] = {
        {10, 2000, 16, 21, 0},      // past the first item
        {10, -2000, 16, 21, 20},    // past the last item
        {0, -100, 16, 21, 3},       // 0 + 2.5 rounds away from zero to 3
        {3, 100, 16, 21, 1},        // 3 − 2.5 = 0.5 rounds to 1
        {10, 0, 16, 21, 10},
        {5, 0, 16, 0, std::nullopt},  // no items
        {5, 10, 0, 21, std::nullopt}, // a zero cell length gives no finite step
        {5, 10, std::numeric_limits<double>::infinity(), 21, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "position " << c.position << " finger " << c.finger);
        EXPECT_EQ(dragEndStep(c.position, c.finger, c.itemLength, c.count), c.step);
    }
    EXPECT_EQ(nearestStep(2.5), 3);
    // The negative half goes to −3. Adding 0.5 and rounding down would give −2.
    EXPECT_EQ(nearestStep(-2.5), -3);
}

// The distance from the centre is |index − position + t / w|, divided by half of v and capped at
// 1. That share is how far scale and opacity go from 1 towards their factors.
TEST(WheelPickerGeometry, CellsShrinkAndFadeTowardsHalfTheVisibleCount)
{
    struct Case {
        const char* name;
        double index, position, t, w, v, sizeFactor, alphaFactor;
        double scale, opacity;
    };
    // One step away with v at 5 the share is 1 / 2.5 = 0.4, so the scale is 1 − 0.5 × 0.4 = 0.8.
    // Three steps away the share would be 1.2, and the cap keeps the scale at 0.5. In the drag
    // row, 9 − 10 + 16 / 16 = 0 puts the neighbour at full size.
    const Case cases[] = {
        {"centre", 2, 2, 0, 60, 5, 0.5, 1, 1, 1},
        {"one step away, half size at the ends", 3, 2, 0, 60, 5, 0.5, 1, 0.8, 1},
        {"three steps away", 5, 2, 0, 60, 5, 0.5, 1, 0.5, 1},
        {"ruler tick five away", 15, 10, 0, 16, 21, 0.01, 0.1, 1 - 0.99 * 5 / 10.5, 1 - 0.9 * 5 / 10.5},
        {"ruler tick eleven away", 21, 10, 0, 16, 21, 0.01, 0.1, 0.01, 0.1},
        {"drag brings the neighbour to the centre", 9, 10, 16, 16, 21, 0.01, 0.1, 1, 1},
        {"no scaling", 7, 0, 0, 16, 21, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CellAppearance a = cellScaleAndOpacity(c.index, c.position, c.t, c.w, c.v, c.sizeFactor, c.alphaFactor);
        EXPECT_NEAR(a.scale, c.scale, 1e-9);
        EXPECT_NEAR(a.opacity, c.opacity, 1e-9);
    }
    // The ruler's numbers: ≈ 0.529 and ≈ 0.571 five steps from the centre.
    const CellAppearance five = cellScaleAndOpacity(15, 10, 0, 16, 21, 0.01, 0.1);
    EXPECT_NEAR(five.scale, 0.529, 0.001);
    EXPECT_NEAR(five.opacity, 0.571, 0.001);
}

// The duration is 0.2 plus 0.05 for each step in either direction, capped at 0.5: six steps reach
// the cap, and seven would give 0.55. From three steps on, the animation is a spring.
TEST(WheelPickerGeometry, TapDurations)
{
    struct Case {
        int steps;
        double duration;
        bool spring;
    };
    const Case cases[] = {{0, 0.2, false}, {1, 0.25, false}, {2, 0.3, false}, {3, 0.35, true},
                          {-3, 0.35, true}, {6, 0.5, true},  {7, 0.5, true},   {12, 0.5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        const TapAnimation a = tapSelectionAnimation(c.steps);
        EXPECT_NEAR(a.duration, c.duration, 1e-12);
        EXPECT_EQ(a.spring, c.spring);
    }
}

// A haptic needs both a step other than the last one felt and 0.05 since that one. The state
// changes when a haptic fires, so one state is carried through the moves and their order matters.
TEST(WheelPickerGeometry, DragHapticsAtMostOnePerIntervalAndOnlyOnAStepChange)
{
    DragHapticState state{10, 0};
    struct Move {
        std::optional<int> step;
        double now;
        bool fires;
    };
    // Step 7 is refused at 0.08, only 0.03 after the last haptic. The refusal must not store the
    // step, or the same step at 0.10 would no longer count as new.
    const Move moves[] = {
        {9, 0.01, false},          // too soon after the state's time
        {9, 0.05, true},           // interval reached, new step
        {8, 0.06, false},          // too soon
        {7, 0.08, false},          // still too soon
        {7, 0.10, true},           // due again
        {7, 0.50, false},          // same step
        {std::nullopt, 1.0, false} // no finite step
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.now);
        EXPECT_EQ(dragHapticDue(state, m.step, m.now), m.fires);
    }
    // The state still holds the haptic fired at 0.10, as the two later refusals left it alone.
    EXPECT_EQ(state.lastPosition, 7);
    EXPECT_DOUBLE_EQ(state.lastHapticTime, 0.10);
}

// --- the widget --------------------------------------------------------------------------------

class WheelPickerWidget : public ::testing::Test {
protected:
    // Both are installed before a test creates its picker. The recorder then collects the haptics
    // that the widget asks for, so tests can count them.
    void SetUp() override
    {
        scheduler = kiplo::testing::useManualScheduler();
        haptics = kiplo::testing::recordHaptics();
    }
    std::shared_ptr<ManualScheduler> scheduler;
    std::shared_ptr<RecordingHapticsSink> haptics;
};

// The finger travels 250 points, which makes a translation of 100 and commits step 4, the same
// numbers as in the geometry test above.
TEST_F(WheelPickerWidget, DragCommitsTheStepUnderTheCentre)
{
    StepPicker s(10);
    auto view = s.show(s.picker(21).contentWidthOption(WidthOption::Fixed(16)), {390, 40});
    kiplo::testing::drag(view.get(), {100, 20}, {350, 20});
    EXPECT_EQ(s.position.value(), 4);
    EXPECT_EQ(view->position(), 4);
    EXPECT_EQ(s.reported, std::vector<int>{4}) << "reported once, at the end";
    // The committed values jump on release, and the drawn strip catches up through the animation.
    // That is why the displayed values are compared after finishAnimations.
    EXPECT_EQ(view->translation(), 0);
    ASSERT_TRUE(view->positionAnimation());
    EXPECT_EQ(*view->positionAnimation(), AnimationCurve::interactiveSpring(0.3, 0.7, 0.25));
    view->finishAnimations();
    EXPECT_DOUBLE_EQ(view->displayedPosition(), 4);
    EXPECT_DOUBLE_EQ(view->displayedTranslation(), 0);
}

// Five cells are visible on 300, so each is 60 long and a drag of 280 moves 112 / 60 ≈ 1.87 steps.
// The first drag takes 2 to 0, and the second would go below 0 but is held there.
TEST_F(WheelPickerWidget, DragPastEitherEndCommitsTheFirstOrLastItem)
{
    StepPicker s(2);
    auto view = s.show(s.picker(6), {300, 40});
    kiplo::testing::drag(view.get(), {10, 20}, {290, 20});
    kiplo::testing::drag(view.get(), {10, 20}, {290, 20});
    EXPECT_EQ(s.position.value(), 0);
    // Each drag of 290 moves 116 / 60 ≈ 1.93 steps, so the position goes 2, then 4, and then 6,
    // held at the last item, 5.
    kiplo::testing::drag(view.get(), {290, 20}, {0, 20});
    kiplo::testing::drag(view.get(), {290, 20}, {0, 20});
    kiplo::testing::drag(view.get(), {290, 20}, {0, 20});
    EXPECT_EQ(s.position.value(), 5);
    EXPECT_EQ(s.reported.back(), 5);
}

// The finger moves 7 points, under the threshold of 10. The press must therefore not turn into a
// drag, and the translation stays at 0 until the release.
TEST_F(WheelPickerWidget, MovesUnderTenPointsAreNoDrag)
{
    StepPicker s(3);
    auto view = s.show(s.picker(6).contentWidthOption(WidthOption::Fixed(4)), {300, 40});
    // Released away from the press but within the drag threshold: a tap on the cell there.
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, {150, 20});
    QTest::mouseMove(view.get(), {157, 20});
    EXPECT_FALSE(view->isDragging());
    EXPECT_EQ(view->translation(), 0);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, {157, 20});
    EXPECT_FALSE(view->isDragging());
}

// Live updates report on each move of a running drag, without leaving out repeated steps. The
// release adds its own report even though step 8 was the last one reported.
TEST_F(WheelPickerWidget, LiveUpdatesReportEveryMoveAndOnceMoreAtTheEnd)
{
    StepPicker s(10);
    auto view = s.show(s.picker(21).contentWidthOption(WidthOption::Fixed(16)).isLiveUpdate(true), {390, 40});
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, {100, 20});
    QTest::mouseMove(view.get(), {105, 20}); // under the drag threshold: nothing
    EXPECT_TRUE(s.reported.empty());
    QTest::mouseMove(view.get(), {140, 20}); // t = 16: one step back
    QTest::mouseMove(view.get(), {180, 20}); // t = 32
    // The translation is 81 × 0.4 = 32.4, and 10 − 32.4 / 16 = 7.975 still rounds to 8.
    QTest::mouseMove(view.get(), {181, 20}); // same step, still reported
    EXPECT_EQ(s.reported, (std::vector<int>{9, 8, 8}));
    EXPECT_EQ(s.position.value(), 10) << "the position changes only at the end";
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, {181, 20});
    EXPECT_EQ(s.reported, (std::vector<int>{9, 8, 8, 8}));
    EXPECT_EQ(s.position.value(), 8);
}

// The clock stands still between the calls to advance, so however many steps the finger crosses, a
// second impact has to wait for the interval of 0.05.
TEST_F(WheelPickerWidget, FastDragAcrossSeveralStepsGivesOneImpact)
{
    StepPicker s(10);
    auto view = s.show(s.picker(21).contentWidthOption(WidthOption::Fixed(16)), {390, 40});
    // The interval is counted from the picker's creation, so without this wait the first impact
    // would be held back too.
    kiplo::testing::advance(1.0); // well past the picker's creation
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, {50, 20});
    for (int x = 70; x <= 330; x += 20) // crosses six steps without the clock moving
        QTest::mouseMove(view.get(), {x, 20});
    EXPECT_EQ(haptics->impacts(ImpactStyle::medium), 1);
    ASSERT_EQ(haptics->count(), 1);
    EXPECT_DOUBLE_EQ(haptics->events()[0].intensity, 0.8);

    kiplo::testing::advance(0.05);
    // The finger is 310 points from the press: 10 − 124 / 16 = 2.25, so step 2 is new. One point
    // further it is 2.225, still step 2.
    QTest::mouseMove(view.get(), {360, 20}); // a new step after the interval
    EXPECT_EQ(haptics->impacts(ImpactStyle::medium), 2);
    kiplo::testing::advance(0.05);
    QTest::mouseMove(view.get(), {361, 20}); // same step: nothing
    EXPECT_EQ(haptics->impacts(ImpactStyle::medium), 2);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, {361, 20});
    // The end of a drag gives no selection haptic, unlike a tap.
    EXPECT_EQ(haptics->selections(), 0);
}

// The clock has not moved since the picker was made, so no time has passed when the drag crosses
// five steps. lastPosition stays at 10 because it follows the haptics and not the drag.
TEST_F(WheelPickerWidget, NoDragHapticWithinTheIntervalAfterCreation)
{
    StepPicker s(10);
    auto view = s.show(s.picker(21).contentWidthOption(WidthOption::Fixed(16)), {390, 40});
    kiplo::testing::drag(view.get(), {100, 20}, {300, 20});
    EXPECT_EQ(haptics->impacts(ImpactStyle::medium), 0);
    EXPECT_EQ(view->lastPosition(), 10);
}

// The tapped cell is committed and reported once, with one selection haptic, and its distance from
// the centre picks the curve. Tapping the selected cell goes the same way with a distance of 0.
TEST_F(WheelPickerWidget, TapBringsTheCellToTheCentre)
{
    struct Case {
        int steps;
        AnimationCurve animation;
    };
    const Case cases[] = {
        {1, AnimationCurve::easeOut(0.25)},
        {3, AnimationCurve::spring(0.35, 0.75, 0.3)},
        {-7, AnimationCurve::spring(0.5, 0.75, 0.3)},
        {0, AnimationCurve::easeOut(0.2)}, // the selected cell is committed again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        // The recorder is shared by the cases, so it is emptied to count the haptics of one tap.
        haptics->clear();
        StepPicker s(10);
        auto view = s.show(s.picker(21).contentWidthOption(WidthOption::Fixed(16)), {390, 40});
        // The place to click comes from the view itself: cell 3, for example, lies 7 × 16 = 112
        // left of the centre at 195.
        const QPoint cell = view->cellFrame(10 + c.steps).center().toPoint();
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, cell);
        EXPECT_EQ(s.position.value(), 10 + c.steps);
        EXPECT_EQ(s.reported, std::vector<int>{10 + c.steps});
        ASSERT_TRUE(view->positionAnimation());
        const AnimationCurve a = *view->positionAnimation();
        EXPECT_EQ(a.kind, c.animation.kind);
        // The duration is calculated from the number of steps, so it is compared with a tolerance
        // and not as a whole curve.
        EXPECT_NEAR(a.duration, c.animation.duration, 1e-12);
        EXPECT_EQ(haptics->selections(), 1);
    }
}

// The drag first moves the picker away from its start: 6 − 40 / 16 = 3.5, which rounds to 4.
// Without that, going back to 6 would show nothing.
TEST_F(WheelPickerWidget, DoubleTapReturnsToTheStartingSelection)
{
    StepPicker s(6);
    auto view = s.show(s.picker(21).contentWidthOption(WidthOption::Fixed(16)), {390, 40});
    kiplo::testing::drag(view.get(), {100, 20}, {200, 20});
    ASSERT_NE(s.position.value(), 6);
    // Clears the drag's report, so that what follows comes from the double tap.
    s.reported.clear();

    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, {195, 20});
    EXPECT_EQ(s.position.value(), 6);
    ASSERT_FALSE(s.reported.empty());
    EXPECT_EQ(s.reported.back(), 6);
    EXPECT_EQ(*view->positionAnimation(), AnimationCurve::interactiveSpring(0.4, 0.8, 0.25));
}

// With no items a drag has no step to commit, and a double tap has no item to report. The position
// keeps its 3, although the list has no such item.
TEST_F(WheelPickerWidget, EmptyListIgnoresDragsAndDoubleTaps)
{
    StepPicker s(3);
    auto view = s.show(s.picker(0), {300, 40});
    kiplo::testing::drag(view.get(), {100, 20}, {250, 20});
    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, {150, 20});
    EXPECT_EQ(s.position.value(), 3);
    EXPECT_TRUE(s.reported.empty());
}

// Position 9 lies outside a list of five. Resetting writes it back as it was, without holding it
// within 0 … 4, and reports nothing because there is no item at 9.
TEST_F(WheelPickerWidget, StartingOutsideTheListResetsWithoutReporting)
{
    StepPicker s(9);
    auto view = s.show(s.picker(5), {300, 40});
    view->select(2);
    s.reported.clear();
    view->resetToInitial();
    EXPECT_EQ(s.position.value(), 9) << "accepted as a value";
    EXPECT_TRUE(s.reported.empty()) << "no item to report";
}

// A change from outside animates like the picker's own but with its own spring, different from
// those of a released drag and a double tap. It must not be reported, or the owner would hear of
// its own change.
TEST_F(WheelPickerWidget, PositionSetByTheOwnerSpringsTheStrip)
{
    StepPicker s(1);
    auto view = s.show(s.picker(8), {300, 40});
    s.position.set(5);
    ASSERT_TRUE(view->positionAnimation());
    EXPECT_EQ(*view->positionAnimation(), AnimationCurve::spring(0.4, 0.75, 0.3));
    EXPECT_TRUE(s.reported.empty()) << "the owner's own change is not reported back";
    view->finishAnimations();
    EXPECT_DOUBLE_EQ(view->displayedPosition(), 5);
    EXPECT_NEAR(view->cellFrame(5).center().x(), 150, 1e-9);
}

// The strip's axis is now the height: 240 / 4 gives cells 60 long, with the selected one centred
// at 120 and the width of 50 as the cross size.
TEST_F(WheelPickerWidget, VerticalPickerRunsDownTheHeight)
{
    StepPicker s(3);
    auto view = s.show(s.picker(10).orientation(WheelPickerOrientation::vertical).contentWidthOption(WidthOption::VisibleCount(4)),
                       {50, 240});
    // Cells are c wide and w high, the selected one in the middle.
    const QRectF frame = view->cellFrame(3);
    EXPECT_NEAR(frame.width(), 50, 1e-9);
    EXPECT_NEAR(frame.height(), 60, 1e-9);
    EXPECT_NEAR(frame.center().y(), 120, 1e-9);
    EXPECT_GT(view->cellFrame(4).center().y(), frame.center().y()) << "later items below";

    // Dragging down by 150 points: t = 60, one cell, so one step back.
    kiplo::testing::drag(view.get(), {25, 40}, {25, 190});
    EXPECT_EQ(s.position.value(), 2);
    // The strip has to settle on 2 first, so that the frame of cell 3 is at its resting place, one
    // cell below the centre, when it is clicked.
    view->finishAnimations();
    // A tap below the centre selects the next item.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, view->cellFrame(3).center().toPoint());
    EXPECT_EQ(s.position.value(), 3);
}

// Overlay widths use the same options as the cells: on 300, Ratio(0.1) is 30, placed at 270, and
// VisibleCount(5) is 60, centred from 120 to 180.
TEST_F(WheelPickerWidget, OverlaysSitAtTheEdgesAndCentreAndLetTouchesThrough)
{
    StepPicker s(0);
    // A QPointer turns null when its label is destroyed, so the check below also shows that the
    // labels are still alive after the view was built.
    QPointer<QLabel> left, right, centre;
    auto picker = s.picker(10)
                      .edgeLeftView([&] { return left = new QLabel("L"); }, WidthOption::Fixed(40))
                      .edgeRightView([&] { return right = new QLabel("R"); }, WidthOption::Ratio(0.1))
                      .centerView([&] { return centre = new QLabel("C"); }, WidthOption::VisibleCount(5));
    auto view = s.show(picker, {300, 40});
    ASSERT_TRUE(left && right && centre);
    EXPECT_EQ(left->geometry(), QRect(0, 0, 40, 40));
    EXPECT_EQ(right->geometry(), QRect(270, 0, 30, 40));
    EXPECT_EQ(centre->geometry(), QRect(120, 0, 60, 40));
    // With this attribute Qt hands mouse events to the widget beneath the label, so the label
    // cannot keep a press from the strip.
    EXPECT_TRUE(centre->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, view->cellFrame(1).center().toPoint());
    EXPECT_EQ(s.position.value(), 1);
}

// Setters can be chained on a const picker because they return changed copies. The base keeps its
// defaults, so one picker can serve as the starting point for several.
TEST_F(WheelPickerWidget, SettingsReturnModifiedCopies)
{
    StepPicker s(0);
    const WheelPicker<int> base = s.picker(3);
    const WheelPicker<int> shrunk = base.sizeFactor(0.3).alphaFactor(0.2).isLiveUpdate(true);
    EXPECT_EQ(base.settings().sizeFactor, 1);
    EXPECT_EQ(base.settings().alphaFactor, 1);
    EXPECT_FALSE(base.settings().isLiveUpdate);
    EXPECT_EQ(base.settings().contentWidthOption, WidthOption::VisibleCount(5));
    EXPECT_EQ(shrunk.settings().sizeFactor, 0.3);
    EXPECT_TRUE(shrunk.settings().isLiveUpdate);
    s.position.set(2);
    // The starting position is stored when the picker value is made, so a later change of the
    // binding to 2 does not alter where a reset leads.
    EXPECT_EQ(base.initialPosition(), 0) << "fixed when the picker value was made";
}

// The picker is bound to the list and not given a copy of it, so setting new items changes the
// view's count at once, with no reload call.
TEST_F(WheelPickerWidget, ItemsBoundToStateRebuildTheCells)
{
    Published<int> position(0);
    auto items = Binding<std::vector<int>>::state({1, 2});
    std::unique_ptr<WheelPickerView> view(
        WheelPicker<int>(Binding<int>::of(position), items, [](const int&) { return CellPainter(); }).build());
    EXPECT_EQ(view->count(), 2);
    items.set({1, 2, 3, 4});
    EXPECT_EQ(view->count(), 4);
}

// A constant binding keeps its value when it is written to. The drag still chooses and reports 3 +
// 60 / 60 = 4, but the position stays at 3 and the strip has to return to it.
TEST_F(WheelPickerWidget, ConstantPositionSpringsBackAfterADrag)
{
    std::vector<int> reported;
    // build returns a plain pointer that the caller must own. The view is declared after reported,
    // so it is destroyed before the vector its callback writes to.
    std::unique_ptr<WheelPickerView> view(
        WheelPicker<int>(Binding<int>::constant(3), StepPicker::steps(10), [](const int&) { return CellPainter(); })
            .onValueChanged([&](const int& v) { reported.push_back(v); })
            .build());
    view->resize(300, 40);
    view->show();
    kiplo::testing::drag(view.get(), {200, 20}, {50, 20}); // t = −60: one step on
    EXPECT_EQ(reported, std::vector<int>{4}) << "the chosen item is still reported";
    EXPECT_EQ(view->position(), 3);
    view->finishAnimations();
    EXPECT_DOUBLE_EQ(view->displayedPosition(), 3) << "the strip shows the position it is bound to";
}
