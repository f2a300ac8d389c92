// The classic effect panel's value picker, gauge and gauge cell: rows on two decimals, the row
// chosen for a value, reports of the user's picks and of the turning wheel, and the ring.
#include "ui/controls/BundleImage.h"
#include "ui/controls/CustomPicker.h"
#include "ui/controls/WheelPicker.h"
#include "ui/util/ViewAlpha.h"

#include <gtest/gtest.h>

#include <limits>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Settled picks and the values passed while turning are kept in separate lists, so a test can tell
// which of the two callbacks a value came through.
struct Recorder : CustomPickerDelegte {
    std::vector<float> picked;
    std::vector<float> scrolled;
    void valueChanged(CustomPicker&, float value) override { picked.push_back(value); }
    void scrolling(float value) override { scrolled.push_back(value); }
};

} // namespace

TEST(ValuePicker, RowsAreTwentyStepsOnTwoDecimalsAndTheNearestRowIsChosen)
{
    struct Case {
        float lo, hi, value;
        int row;
        float rowValue;
    };
    // Each range is cut into twenty steps, so -1 … 1 has rows 0.1 apart and 0 is row 10. For 0.33
    // the row 0.35 is 0.02 away and 0.3 is 0.03 away, so row 7 wins; 5 is beyond the range and
    // lands on the last row.
    const Case cases[] = {
        {0, 1, 0.3f, 6, 0.3f},
        {-1, 1, 0, 10, 0},
        {0, 1, 0.33f, 7, 0.35f},
        {0, 1, 5, 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lo << " … " << c.hi << " at " << c.value);
        CustomPicker picker;
        picker.resize(60, 200);
        // The value is set first because setRange builds the rows and chooses the one nearest the
        // value held at that moment.
        picker.value = c.value;
        picker.setRange(c.lo, c.hi);
        ASSERT_EQ(picker.data.size(), 21u);
        EXPECT_TRUE(std::adjacent_find(picker.data.begin(), picker.data.end()) == picker.data.end()) << "all distinct";
        EXPECT_EQ(picker.pickerView()->position(), c.row);
        EXPECT_EQ(picker.data[std::size_t(c.row)], c.rowValue);
    }
    CustomPicker picker;
    EXPECT_EQ(picker.data, (std::vector<float>{0, 1})) << "before any range";
    picker.setRange(0, 1);
    EXPECT_EQ(picker.data[1], 0.05f);
    EXPECT_EQ(picker.data[3], 0.15f);
}

TEST(ValuePicker, EqualOrBrokenBoundsAreRefusedWithOneLine)
{
    CustomPicker picker;
    picker.title = "Grain";
    picker.setRange(0, 1);
    const auto rows = picker.data;
    // Equal, falling and NaN bounds in turn. Each refusal must leave the rows and both bounds of
    // the last good range as they were.
    for (auto [lo, hi] : {std::pair<float, float>{1, 1}, {1, 0}, {0, std::numeric_limits<float>::quiet_NaN()}}) {
        // A fresh capture for each pair, so the count of one line belongs to a single setRange
        // call.
        LogCapture log;
        picker.setRange(lo, hi);
        EXPECT_EQ(picker.data, rows);
        EXPECT_EQ(picker.min, 0);
        EXPECT_EQ(picker.max, 1);
        EXPECT_EQ(log.lines().size(), 1u);
    }
}

TEST(ValuePicker, LinesAreLongOnEvenRows)
{
    EXPECT_EQ(CustomPicker::rowLine(4, 60), QRectF(8, 9, 44, 2));
    EXPECT_EQ(CustomPicker::rowLine(3, 60), QRectF(10, 9.5, 40, 1));
}

TEST(ValuePicker, TheUsersPickIsReportedOnceAndTheTurningWheelAsItMoves)
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: black;"));
    auto* picker = new CustomPicker(&window);
    picker->setGeometry(20, 0, 60, 300);
    picker->title = "Bright";
    Recorder recorder;
    picker->slider_delegate = &recorder;
    picker->value = 0;
    picker->setRange(-1, 1);
    ASSERT_TRUE(showWindow(&window, QSize(100, 300)));
    // Any movement towards the row chosen in code is ended here, so that the drag below starts
    // from rest at 0.
    picker->pickerView()->finishAnimations();
    EXPECT_TRUE(recorder.picked.empty()) << "a selection in code is not reported";

    LogCapture log;
    // Drops what was reported while the wheel was being placed; from here on the list holds just
    // the user's turning.
    recorder.scrolled.clear();
    // Three rows (20 points each) up: the values below the centre come up.
    drag(&window, QPoint(50, 150), QPoint(50, 90), 6);
    // The drag covers 60 points, three rows of 0.1, so the wheel goes from 0 to 0.3. Passing
    // several rows must still give one pick.
    ASSERT_EQ(recorder.picked.size(), 1u);
    EXPECT_EQ(recorder.picked[0], 0.3f);
    EXPECT_EQ(picker->value, 0.3f);
    EXPECT_TRUE(log.contains("Bright pickerView : 0.3"));
    ASSERT_FALSE(recorder.scrolled.empty());
    EXPECT_EQ(recorder.scrolled.back(), 0.3f);
    EXPECT_NE(std::find(recorder.scrolled.begin(), recorder.scrolled.end(), 0.1f), recorder.scrolled.end())
        << "the rows passed on the way";

    // The lines on the window: the row at the centre has its white line.
    const QImage shown = paintedWindow(&window);
    // The centre row covers y 140 to 160. The brightest strip in it is taken, so the check does
    // not depend on the exact pixel row of the line.
    double brightest = 0;
    for (int y = 140; y < 160; ++y)
        brightest = std::max(brightest, meanColor(shown, QRect(35, y, 30, 1)).g);
    EXPECT_GT(brightest, 100);
}

TEST(GaugeCell, TheRingShowsTheValuesPlaceBetweenTheBounds)
{
    // With the manual scheduler the delay passes only through advance, so the test can stop just
    // before and just after it.
    useManualScheduler();
    struct Case {
        float lo, hi, value;
        double progress;
    };
    // The progress is (value - lo) / (hi - lo): 0 in -1 … 1 gives 0.5. A value of 2 is held at 1,
    // and NaN counts as 0.
    const Case cases[] = {
        {-1, 1, 0, 0.5}, {-1, 1, -1, 0}, {-1, 1, 2, 1}, {0, 1, 0.25f, 0.25},
        {0, 1, std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lo << " … " << c.hi << " at " << c.value);
        ImageEffectCell cell;
        cell.resize(60, 60);
        cell.show();
        cell.updateGauge(c.lo, c.hi, c.value);
        // 0.29 s is just short of the 0.3 s delay, and the further 0.02 s takes it to 0.31 s, just
        // past it.
        advance(0.29);
        EXPECT_EQ(cell.gaugeView()->progress, 0) << "0.3 s later";
        advance(0.02);
        cell.gaugeView()->finishAnimations();
        EXPECT_DOUBLE_EQ(cell.gaugeView()->progress, c.progress);
        EXPECT_DOUBLE_EQ(cell.gaugeView()->strokeEnd(), c.progress);
        EXPECT_EQ(cell.gaugeView()->cornerRadius(), 30) << "a dark disc";
    }
    ImageEffectCell cell;
    EXPECT_EQ(alpha(cell.contentView()), 0.5) << "dimmed until the panel selects it";
    cell.updateGauge(1, 1, 0.5f);
    advance(0.5);
    EXPECT_EQ(cell.gaugeView()->progress, 0) << "bounds not rising: ignored";
    EXPECT_EQ(cell.max, 1);
}

TEST(GaugeCell, HalfARingIsPaintedOnTheRightFromTheTop)
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: black;"));
    auto* cell = new ImageEffectCell(&window);
    cell->setGeometry(0, 0, 80, 80);
    ASSERT_TRUE(showWindow(&window, QSize(80, 80)));
    cell->gaugeView()->progress = 0.5;
    // progress was set directly, so the ring is brought up to date by this call before the picture
    // is taken.
    cell->gaugeView()->updateProgress();
    cell->gaugeView()->finishAnimations();
    const QImage shown = paintedWindow(&window);
    // The ring of radius 38.5 at half opacity (the content's alpha 0.5).
    const double right = meanColor(shown, QRect(77, 38, 2, 4)).g;
    // With its centre at 40 the ring crosses mid-height at x 78.5 and 1.5, inside the two strips.
    // A half ring drawn clockwise from the top covers the right one alone.
    const double left = meanColor(shown, QRect(1, 38, 2, 4)).g;
    EXPECT_GT(right, 80);
    EXPECT_LT(left, 40);
}
