// The intensity ruler: its label, the fraction it reports, and the ticks of its wheel picker.
// Gestures go to the ruler's picker, the child that the window system hands them to.
#include "ui/controls/IntensityControl.h"
#include "ui/controls/WheelPicker.h"
#include "ui/theme/KiploTheme.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "controls_test_support.h"

using namespace kiplo;

namespace {

std::vector<int> twentyOneSteps()
{
    // With 21 steps there are 20 gaps, so one step is 0.05 of the range.
    return kiplo::testing::StepPicker::steps(21);
}

struct Ruler {
    // The view is bound to the index and its callback writes to the fractions through this.
    // Members are destroyed in reverse order, so the view must stay declared last, and a Ruler
    // must not be moved.
    Published<int> index;
    std::vector<double> fractions;
    std::unique_ptr<IntensityControl_horizon> view;

    Ruler(int start, double lo, double hi, bool live = false, std::vector<int> items = twentyOneSteps()) : index(start)
    {
        view = std::make_unique<IntensityControl_horizon>(
            Binding<int>::of(index), std::move(items), [this](double f) { fractions.push_back(f); }, lo, hi, live);
        // The pixel positions in the tests below rely on this size: the centre line is at x = 195.
        view->resize(390, 60);
        view->show();
    }
};

} // namespace

TEST(IntensityRuler, LabelsMapTheStepIntoTheRange)
{
    struct Case {
        double lo, hi;
        int step;
        const char* text;
    };
    // The value is lo + fraction * (hi - lo): step 5 in 2..4 gives 2 + 0.25 * 2 = 2.5. The zero
    // before the point is dropped in ".05" but kept in "-0.5", and 0.001 is rounded to "0".
    const Case cases[] = {
        {0, 1, 0, "0"},    {0, 1, 1, ".05"},    {0, 1, 10, ".5"},   {0, 1, 14, ".7"},  {0, 1, 20, "1"},
        {-1, 1, 10, "0"},  {-1, 1, 5, "-0.5"},  {-1, 1, 20, "1"},   {0, 100, 10, "50"}, {0, 100, 20, "100"},
        {0, 10, 20, "10"}, {0, 30, 10, "15"}, {0, 20, 1, "1"},    {0, 0.001, 20, "0"},  {2, 4, 5, "2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lo << ".." << c.hi << " step " << c.step);
        EXPECT_EQ(IntensityControl_horizon::formattedValue(c.step * 0.05, c.lo, c.hi), QString::fromUtf8(c.text));
    }
}

TEST(IntensityRuler, LabelIndexIsLimitedToTheSteps)
{
    struct Case {
        int index;
        std::size_t count;
        std::optional<int> shown;
    };
    // An index outside the list is held to 0 or count - 1, so 25 of 21 shows step 20. An empty
    // list has no step to show and gives no index.
    const Case cases[] = {{25, 21, 20}, {-3, 21, 0}, {7, 21, 7}, {0, 1, 0}, {4, 0, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(IntensityControl_horizon::labelIndex(c.index, c.count), c.shown) << c.index << " of " << c.count;

    // The same limit has to hold in a built ruler, whose bound index may start outside the list.
    Ruler beyond(30, 0, 1);
    EXPECT_EQ(beyond.view->labelText(), "1");
    Ruler before(-4, 0, 1);
    EXPECT_EQ(before.view->labelText(), "0");
}

TEST(IntensityRuler, ReportedFractionDividesByTheStepsLessOne)
{
    struct Case {
        int step;
        std::size_t count;
        double fraction;
    };
    // The last step must report exactly 1, hence the division by count - 1: step 3 of 4 gives 3 /
    // 3.
    const Case cases[] = {{10, 21, 0.5}, {20, 21, 1}, {0, 21, 0}, {3, 4, 1},
                          {0, 1, 0}, {7, 1, 0}, // one step: 0 rather than a division by zero
                          {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(IntensityControl_horizon::reportedFraction(c.step, c.count), c.fraction)
            << c.step << " of " << c.count;
}

TEST(IntensityRuler, DragReportsTheFractionAndMovesTheLabel)
{
    kiplo::testing::useManualScheduler();
    Ruler r(10, 0, 1);
    EXPECT_EQ(r.view->labelText(), ".5");
    // The picker is the ruler's upper part; drag it 80 points left: t = −32, two steps on.
    kiplo::testing::drag(r.view->picker(), {250, 20}, {170, 20});
    EXPECT_EQ(r.index.value(), 12);
    // Comparing the whole list also proves that a ruler that is not live reports once per drag,
    // here 12 / 20.
    EXPECT_EQ(r.fractions, std::vector<double>{0.6});
    EXPECT_DOUBLE_EQ(r.view->intensity(), 0.6);
    EXPECT_EQ(r.view->labelText(), ".6");
}

TEST(IntensityRuler, LiveRulerReportsWhileDraggingButTheLabelWaits)
{
    kiplo::testing::useManualScheduler();
    Ruler r(10, 0, 1, true);
    WheelPickerView* picker = r.view->picker();
    // Press, move and release are sent one by one so that the state in mid-drag can be read.
    QTest::mousePress(picker, Qt::LeftButton, Qt::NoModifier, {250, 20});
    QTest::mouseMove(picker, {210, 20}); // t = −16: one step on
    // Asserted, since the next line reads the first element.
    ASSERT_EQ(r.fractions.size(), 1u);
    EXPECT_DOUBLE_EQ(r.fractions[0], 0.55);
    EXPECT_EQ(r.view->labelText(), ".5") << "the label follows the index, set when the drag ends";
    QTest::mouseRelease(picker, Qt::LeftButton, Qt::NoModifier, {210, 20});
    EXPECT_EQ(r.view->labelText(), ".55");
    // The release reports once more, even though the step is the one already reported during the
    // move.
    EXPECT_EQ(r.fractions.size(), 2u);
}

TEST(IntensityRuler, TapAndDoubleTap)
{
    kiplo::testing::useManualScheduler();
    Ruler r(4, 0, 1);
    WheelPickerView* picker = r.view->picker();
    // The cell's position is asked from the picker, so the tap follows the layout.
    QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, picker->cellFrame(7).center().toPoint());
    EXPECT_EQ(r.index.value(), 7);
    EXPECT_EQ(r.fractions.back(), 7 / 20.0);
    // A double tap returns to step 4, where the ruler started, whatever lies under the pointer.
    // This point is about ten cells left of step 7, before the first step.
    QTest::mouseDClick(picker, Qt::LeftButton, Qt::NoModifier, {30, 20});
    EXPECT_EQ(r.index.value(), 4);
    EXPECT_EQ(r.fractions.back(), 4 / 20.0);
}

TEST(IntensityRuler, TicksShrinkAndFadeAwayFromTheCentre)
{
    Ruler r(10, 0, 1);
    WheelPickerView* picker = r.view->picker();
    EXPECT_EQ(picker->settings().contentWidthOption, WidthOption::Fixed(16));
    EXPECT_EQ(picker->geometry(), QRect(0, 0, 390, 40));
    // Five steps away the scale is 1 - 0.99 * 5 / 10.5 and the opacity 1 - 0.9 * 5 / 10.5, both
    // fading over 10.5 steps.
    EXPECT_NEAR(picker->cellAppearance(15).scale, 0.529, 0.001);
    EXPECT_NEAR(picker->cellAppearance(5).opacity, 0.571, 0.001);
    // Eleven steps away is past the fade, so the scale stays at its floor of 0.01. Index 21 is one
    // past the last step, as only the distance matters here.
    EXPECT_NEAR(picker->cellAppearance(21).scale, 0.01, 1e-9);
    EXPECT_NEAR(picker->cellAppearance(0).opacity, 1 - 0.9 * 10 / 10.5, 1e-9) << "ten steps away is still within the fade";
}

TEST(IntensityRuler, DrawsTheTickUprightAndTheRedIndicatorOnTheCentreLine)
{
    QImage cell(16, 40, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the black checks need this fill.
    cell.fill(Qt::black);
    {
        QPainter p(&cell);
        // The cell turns the tick back a quarter; drawn bare it lies flat.
        IntensityCell::paint(p, QRectF(0, 0, 16, 40));
    }
    // The bare tick is 24 by 2 around (8, 20): it covers the cell's full width but only y from 19
    // to 21.
    EXPECT_EQ(QColor(cell.pixel(8, 20)), QColor(Qt::white));
    EXPECT_EQ(QColor(cell.pixel(2, 20)), QColor(Qt::white)) << "24 wide when drawn bare";
    EXPECT_EQ(QColor(cell.pixel(8, 10)), QColor(Qt::black)) << "2 high when drawn bare";

    Ruler r(10, 0, 1);
    // The grabbed image is in device pixels, so these coordinates match the widget's only at a
    // device pixel ratio of 1.
    const QImage shot = r.view->grab().toImage();
    const QRectF indicator = r.view->indicatorFrame();
    EXPECT_EQ(indicator, QRectF(192, 6, 6, 30));
    EXPECT_EQ(QColor(shot.pixel(195, 10)), KiploUITheme::red());
    EXPECT_EQ(QColor(shot.pixel(195, 33)), KiploUITheme::red()) << "the dot under the bar";
    // Upright ticks in the picker: white above and below the middle of a neighbour's cell.
    const QRectF neighbour = r.view->picker()->cellFrame(11);
    // One step away the tick is 24 * 0.906, about 21.7 high around y = 20, so it reaches up to
    // about 9 and covers y = 12. It is also slightly faded, hence a threshold instead of pure
    // white.
    EXPECT_GT(qRed(shot.pixel(int(neighbour.center().x()), 12)), 150);
    EXPECT_EQ(r.view->labelFrame(), QRectF(180, 44, 30, 12));
}

TEST(IntensityRuler, OneStepListReportsZero)
{
    kiplo::testing::useManualScheduler();
    // The braces make a list holding the single step 0; the empty pair below makes a list with no
    // steps.
    Ruler r(0, 0, 1, false, {0});
    QTest::mouseClick(r.view->picker(), Qt::LeftButton, Qt::NoModifier, {195, 20});
    // Tapping the step already chosen still reports, and the fraction is 0 because a single step
    // has no gaps to divide by.
    EXPECT_EQ(r.fractions, std::vector<double>{0});
    Ruler empty(0, 0, 1, false, {});
    EXPECT_EQ(empty.view->labelText(), "");
    kiplo::testing::drag(empty.view->picker(), {300, 20}, {100, 20});
    // With no steps there is no fraction to tell, so the drag must leave the callback uncalled.
    EXPECT_TRUE(empty.fractions.empty());
}
