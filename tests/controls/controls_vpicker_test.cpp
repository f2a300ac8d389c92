// The vertical value picker and the exposure-bias slider built on it: the rows as plain
// functions, and the pickers driven by real input on the manual clock.

#include "controls/BiasSliderValues.h"
#include "controls/BiasSliderView.h"
#include "controls/VPickerValues.h"
#include "ui/controls/WheelPicker.h"
#include "ui/theme/KiploTheme.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "controls_test_support.h"

using namespace kiplo;
using namespace kiplo::controls;
using kiplo::testing::Reports;
using kiplo::testing::Stage;

namespace {
// The NaN and infinity feed the range checks further down. A NaN makes every ordered comparison
// false, so it can slip through a test such as `step <= 0`, and an infinite maximum gives no
// finite number of rows.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
} // namespace

// --- values --------------------------------------------------------------------------------------

TEST(VPickerValues, RowsAreOneFusedMultiplyAddEachLargestFirst)
{
    // Row i holds fma(65 − i, step, minimum), because the range −4 … 2.5 in steps of 0.1 takes 65
    // steps and so has 66 rows. Many later tests lean on these indices: row 25 is the one nearest
    // 0, row 23 is about 0.2 and row 15 about 1.
    const auto bias = sliderRows(-4, 2.5f, 0.1f);
    ASSERT_EQ(bias.size(), 66u);
    EXPECT_EQ(bias.front(), 2.5f);
    EXPECT_EQ(bias.back(), -4.0f);
    // 0.1f is slightly more than 0.1, so 40 × 0.1f is about 4.00000006. The fused operation adds
    // −4 before rounding and keeps the remainder of 5.96e-08; rounding the product to a float
    // first would give exactly 4 and then a row of exactly 0. Tests that compare reported values
    // exactly need this remainder.
    EXPECT_EQ(bias[25], 5.9604645e-08f) << "−4 + 40 × 0.1 in float";
    EXPECT_EQ(bias[15], std::fma(50.0f, 0.1f, -4.0f));
    // 50 × 0.1f − 4 is about 1.0000000745, which lies nearer to the next float above 1 than to 1
    // itself. The row is therefore 1.0000001192…, and code looking for the row of 1 must search
    // for the closest value, not an equal one.
    EXPECT_NE(bias[15], 1.0f) << "one rounding, not repeated additions";

    struct Case {
        const char* name;
        float lo, hi, step;
        std::vector<float> rows;
    };
    // In the first case a fourth step would reach 1.2, past the maximum of 1, so the top row is 3
    // × 0.3 and the maximum itself gets no row. In the second, two steps of 0.5 land on 1 and it
    // stays. Rows are counted from the minimum, so the minimum is the last row in both.
    const Case cases[] = {
        {"a maximum the steps miss ends below it", 0, 1, 0.3f, {std::fma(3.0f, 0.3f, 0.0f), 0.6f, 0.3f, 0}},
        {"a maximum hit exactly is kept", 0, 1, 0.5f, {1, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sliderRows(c.lo, c.hi, c.step), c.rows);
    }
    // The table above computes its expected top row with the same fma, so this line also pins it
    // to a plain number.
    EXPECT_NEAR(sliderRows(0, 1, 0.3f).front(), 0.9, 1e-6);

    struct Invalid {
        const char* name;
        float lo, hi, step;
    };
    // The last entry is finite, ascending and has a positive step, so it is refused only for the
    // number of rows it would make. The validity check and the row builder must agree on each
    // entry: a refused range yields an empty list, not a partial one.
    const Invalid invalid[] = {
        {"empty range", 0, 0, 1},        {"reversed", 1, 0, 0.1f},    {"zero step", 0, 1, 0},
        {"negative step", 0, 1, -0.1f},  {"not a number", kNaN, 1, 0.1f}, {"infinite", 0, kInf, 0.1f},
        {"a million rows", 0, 1e6f, 1},
    };
    for (const Invalid& c : invalid) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(isValidSliderRange(c.lo, c.hi, c.step));
        EXPECT_TRUE(sliderRows(c.lo, c.hi, c.step).empty());
    }
}

TEST(VPickerValues, ClosestRowsAndTexts)
{
    const std::vector<float> rows{1, 0.5f, 0};
    struct Case {
        float value;
        int row;
    };
    // 0.75 lies exactly between 1 and 0.5 and takes row 0; 0.25 lies between 0.5 and 0 and takes
    // row 1. A tie thus goes to the earlier row, which holds the larger value. Values beyond
    // either end take the end row.
    for (const Case& c : {Case{0.75f, 0}, Case{0.25f, 1}, Case{0.3f, 1}, Case{5, 0}, Case{-5, 2}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(closestRow(rows, c.value), c.row);
    }
    // With no rows there is no index to give, so the result is −1 and a caller has to test for it
    // before indexing.
    EXPECT_EQ(closestRow({}, 0), -1);

    // Ticks: every fifth row long and thick; by the wheel's left edge when the label is on the
    // right, else ending 5 points before its right edge.
    const QRectF row(0, 100, 32, 18);
    // The row spans y 100 … 118, so its middle is 109 and each tick is centred there: 108 for a
    // thickness of 2, 108.5 for a thickness of 1. The short tick stays 11 long whether the row is
    // 32 or 105 wide, and with the label on the left it starts at 105 − 5 − 11 = 89.
    EXPECT_EQ(vpickerTick(row, 10, true), QRectF(5, 108, 17.6, 2));
    EXPECT_EQ(vpickerTick(row, 11, true), QRectF(5, 108.5, 11, 1));
    EXPECT_EQ(vpickerTick(QRectF(0, 100, 105, 18), 11, false), QRectF(89, 108.5, 11, 1));
    // The bar is centred on half the height, 100 − 1.5 = 98.5, and moves to 105 − 24 = 81 when the
    // label is on the left. The label frames mirror each other the same way: 32 from the left
    // edge, or 105 − 32 − 50 = 23.
    EXPECT_EQ(vpickerRedBar(105, 200, true), QRectF(0, 98.5, 24, 3));
    EXPECT_EQ(vpickerRedBar(105, 200, false), QRectF(81, 98.5, 24, 3));
    EXPECT_EQ(vpickerLabelFrame(105, 200, true), QRectF(32, 91, 50, 20));
    EXPECT_EQ(vpickerLabelFrame(105, 200, false), QRectF(23, 91, 50, 20));

    struct Text {
        float value;
        const char* text;
    };
    // The last two inputs are the floats that the bias rows really hold near 0 and 1. The text has
    // to hide their rounding remainder, or the label would show it at the default value.
    for (const Text& t : {Text{10, "10"}, Text{0.25f, "0.25"}, Text{-1.2f, "-1.2"}, Text{2, "2"}, Text{0, "0"},
                          Text{0.1f, "0.1"}, Text{0.5f, "0.5"}, Text{5.9604645e-08f, "0"}, Text{1.0000001f, "1"}}) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(valueText(t.value), t.text);
    }
}

// --- the picker ----------------------------------------------------------------------------------

class VPickerTest : public kiplo::testing::ControlTest {
protected:
    // A bias-style picker in a shown window: 105 × 200 at (100, 100), range −4 … 2.5.
    template <class Picker = Kiplo_VPickerView>
    Picker* makePicker(Stage& stage, Reports& reports)
    {
        // The picker is created as a child of the stage's host and keeps the address of `reports`.
        // The tests declare Reports before Stage, so the stage is destroyed first and the reports
        // are still there while it goes.
        auto* picker = new Picker(true, true, std::string("bias"), stage.host());
        picker->delegate = &reports;
        picker->setFrame(QRect(100, 100, 105, 200));
        return picker;
    }
    // The same with the bias range, shown, after its default was selected.
    template <class Picker = Kiplo_VPickerView>
    Picker* showPicker(Stage& stage, Reports& reports)
    {
        auto* picker = makePicker<Picker>(stage, reports);
        picker->setSliderRange(0, -4, 2.5f, 0.1f);
        EXPECT_TRUE(stage.show());
        // Setting a range does not select the default at once. This advance runs the delayed
        // selection, so callers start at row 25 with the default already reported, and 0.3 s of
        // the clock already used.
        kiplo::testing::advance(0.3);
        return picker;
    }
};

TEST_F(VPickerTest, ARangeReportsTheTopRowUntilTheDefaultIsSelected)
{
    Reports reports;
    Stage stage;
    kiplo::testing::LogCapture log;
    auto* picker = makePicker(stage, reports);
    EXPECT_EQ(picker->pickerView(), nullptr) << "built by the first range";
    picker->setSliderRange(0, -4, 2.5f, 0.1f);
    // The default of 0 is resolved to a row as soon as the range is set, and the log shows that
    // row's own float, not the 0 that was passed.
    EXPECT_TRUE(log.contains("setSliderRange closestValue : 5.9604645e-08"));
    ASSERT_TRUE(stage.show());
    // Rows asked for before the delayed selection report the new wheel's row 0.
    ASSERT_EQ(reports.picker.size(), 1u);
    EXPECT_EQ(reports.picker[0], std::make_pair(std::string("bias"), 2.5f));
    EXPECT_EQ(picker->labelText(), "2.5");

    kiplo::testing::advance(0.3);
    // Two reports in all are expected: 2.5 from the top row, then the default. Rows that come up
    // again during the jump are compared with the last value sent and are not repeated.
    EXPECT_EQ(picker->pickerView()->selectedRow(), 25);
    EXPECT_EQ(picker->labelText(), "0");
    EXPECT_EQ(reports.picker.back(), std::make_pair(std::string("bias"), 5.9604645e-08f));
    EXPECT_EQ(reports.picker.size(), 2u) << "the jump's own rows find the value already sent";

    const QImage image = kiplo::testing::paintedWindow(stage.host());
    // Window y 200 is the middle of the picker, 100 + 200 / 2, where the bar lies. The label
    // starts at window x 100 + 32, so the two patches compare its digits with an empty part of the
    // same column higher up.
    EXPECT_NEAR(kiplo::testing::redPixelsInRow(image, 200, 90, 220), 24, 1) << "the red bar";
    EXPECT_GT(kiplo::testing::meanColor(image, QRect(133, 192, 12, 16)).luma(),
              kiplo::testing::meanColor(image, QRect(133, 150, 12, 16)).luma() + 15)
        << "0 beside the bar";
}

TEST_F(VPickerTest, InvalidRangesChangeNothing)
{
    Reports reports;
    Stage stage;
    auto* picker = makePicker(stage, reports);
    kiplo::testing::LogCapture log;
    // Minimum and maximum are both 1, so the range is empty. No wheel is built, and comparing the
    // whole log shows that the refusal is its only line.
    picker->setSliderRange(0.5f, 1, 1, 0.1f);
    EXPECT_EQ(picker->pickerView(), nullptr);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"잘못된 범위 또는 스텝 값입니다."});

    picker->setSliderRange(0, -4, 2.5f, 0.1f);
    kiplo::testing::advance(0.3);
    log.clear();
    // These calls carry a new default of 1. The checks that follow would catch a setter that
    // stored the default or the rows before validating, and the later advance of a second would
    // bring out a selection left scheduled by a refused call.
    for (float step : {0.0f, -1.0f, kNaN})
        picker->setSliderRange(1, 0, 1, step);
    EXPECT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(picker->sliderValues().size(), 66u);
    EXPECT_EQ(picker->defaultValue(), 0.0f);
    kiplo::testing::advance(1.0);
    EXPECT_EQ(picker->labelText(), "0");
}

TEST_F(VPickerTest, SelectValueTakesTheNearestRowAndReportsIt)
{
    Reports reports;
    Stage stage;
    auto* picker = makePicker(stage, reports);
    kiplo::testing::LogCapture log;
    picker->selectValue(1);
    EXPECT_TRUE(log.contains("Slider values are not set"));

    picker->label_prefix = "EV ";
    picker->label_suffix = "+";
    picker->setSliderRange(0, 0, 1, 0.5f);
    ASSERT_TRUE(stage.show());
    kiplo::testing::advance(0.3);
    reports.picker.clear();
    struct Case {
        float value, chosen;
        const char* label;
    };
    // Each chosen value differs from the one before it (0, then 1, 0.5 and 0), so the rule against
    // sending the same value twice never hides a report here. Comparing the whole list proves
    // there is exactly one.
    for (const Case& c : {Case{0.75f, 1, "EV 1+"}, Case{0.25f, 0.5f, "EV 0.5+"}, Case{-3, 0, "EV 0+"}}) {
        SCOPED_TRACE(c.value);
        reports.picker.clear();
        picker->selectValue(c.value);
        EXPECT_EQ(reports.picker, (std::vector<std::pair<std::string, float>>{{"bias", c.chosen}})) << "once";
        EXPECT_EQ(picker->labelText(), c.label);
        EXPECT_EQ(picker->lastSendValue(), c.chosen);
    }
}

TEST_F(VPickerTest, DraggingReportsEachNewValueOnceAndTheSettledRowAgain)
{
    Reports reports;
    Stage stage;
    auto* picker = showPicker(stage, reports);
    reports.picker.clear();

    // Down by two rows: larger values come to the bar.
    kiplo::testing::press(stage.host(), {115, 200});
    kiplo::testing::moveTo(stage.host(), {115, 212});
    kiplo::testing::moveTo(stage.host(), {115, 218});
    kiplo::testing::moveTo(stage.host(), {115, 220});
    kiplo::testing::moveTo(stage.host(), {115, 236});
    EXPECT_EQ(picker->feedbackAnimation(), AnimationCurve::easeIn(0.2));
    picker->finishAnimations();
    EXPECT_DOUBLE_EQ(picker->feedbackScale(), 1.2) << "a fifth larger while held";
    kiplo::testing::release(stage.host(), {115, 236});
    ASSERT_GE(reports.picker.size(), 3u);
    EXPECT_NEAR(reports.picker[0].second, 0.1, 1e-6);
    EXPECT_NEAR(reports.picker[1].second, 0.2, 1e-6);
    EXPECT_EQ(reports.picker[1], reports.picker.back()) << "the settled row, told again";
    EXPECT_EQ(picker->labelText(), "0.2");
    EXPECT_EQ(picker->feedbackAnimation(), AnimationCurve::easeOut(0.2));
    picker->finishAnimations();
    EXPECT_DOUBLE_EQ(picker->feedbackScale(), 1.0);

    // Without live updates only the settled row is told.
    picker->isLiveUpdateMode = false;
    reports.picker.clear();
    // Up 36 points goes back two rows to the default. The passing value 0.1 is not told in this
    // mode, so the list holds one entry, the exact float of row 25.
    kiplo::testing::drag(stage.host(), {115, 200}, {115, 164}, 4, 0);
    ASSERT_EQ(reports.picker.size(), 1u);
    EXPECT_EQ(reports.picker[0].second, 0.0f + std::fma(40.0f, 0.1f, -4.0f));
}

TEST_F(VPickerTest, DoubleTapReturnsToTheDefaultAndBlocksTheWheelForHalfASecond)
{
    Reports reports;
    Stage stage;
    auto* picker = showPicker(stage, reports);
    kiplo::testing::drag(stage.host(), {115, 200}, {115, 272}, 4, 0); // four rows up the scale
    ASSERT_NEAR(picker->lastSendValue(), 0.4, 1e-6);
    reports.picker.clear();

    kiplo::testing::doubleClick(stage.host(), {115, 200}); // its first tap picks the row at the bar again
    EXPECT_TRUE(picker->isDoubleTapInProgress());
    // The first tap of the double click may report the row it picks, so the list is emptied before
    // checking that the blocked drag adds nothing.
    reports.picker.clear();
    kiplo::testing::drag(stage.host(), {115, 200}, {115, 272}, 4, 0);
    EXPECT_NEAR(picker->lastSendValue(), 0.4, 1e-6) << "the blocked wheel does not turn";
    EXPECT_TRUE(reports.picker.empty());

    kiplo::testing::advance(0.3);
    EXPECT_EQ(reports.picker, (std::vector<std::pair<std::string, float>>{{"bias", 5.9604645e-08f}}));
    EXPECT_EQ(picker->labelText(), "0");
    // The default has been selected by now, but the block outlasts it. Had this drag of 72 points
    // worked, the wheel would have moved four rows from 25; the remaining 0.2 s completes the half
    // second.
    kiplo::testing::drag(stage.host(), {115, 200}, {115, 272}, 4, 0);
    EXPECT_EQ(picker->pickerView()->selectedRow(), 25) << "still blocked at 0.3 s";
    kiplo::testing::advance(0.2);
    EXPECT_FALSE(picker->isDoubleTapInProgress());
    kiplo::testing::drag(stage.host(), {115, 200}, {115, 236}, 4, 0);
    EXPECT_EQ(picker->pickerView()->selectedRow(), 23);

    // The label beside the wheel takes double taps too.
    kiplo::testing::doubleClick(stage.host(), {150, 200});
    EXPECT_TRUE(picker->isDoubleTapInProgress());
}

// --- the bias slider -----------------------------------------------------------------------------

class BiasSliderTest : public VPickerTest {
protected:
    BiasSliderView* showSlider(Stage& stage, Reports& reports) { return showPicker<BiasSliderView>(stage, reports); }
    // The same, past its first second, turned a notch so that its presets show.
    BiasSliderView* showSliderWithPresets(Stage& stage, Reports& reports)
    {
        auto* slider = showSlider(stage, reports);
        // showSlider has used 0.3 s, so 0.7 s more reaches the end of the first second, during
        // which wheel movement does not bring up the presets. Nudging earlier would leave them
        // hidden and later clicks on them would do nothing.
        kiplo::testing::advance(0.7);
        nudge(stage, slider);
        EXPECT_EQ(slider->presetAlpha(), 1);
        return slider;
    }
    // The centre of preset `index` in the window.
    static QPoint presetCentre(int index)
    {
        // The cell is given in the picker's own coordinates. Adding the frame's origin of (100,
        // 100) turns it into a window position, so this only fits pickers placed by makePicker.
        return biasPresetCell(105, 200, index).translated(100, 100).center().toPoint();
    }
    // Turns the wheel one notch so that the presets show, and lets them fade in.
    static void nudge(Stage& stage, BiasSliderView* slider)
    {
        kiplo::testing::wheel(stage.host(), {115, 200}, {0, -120});
        slider->finishAnimations();
    }
};

TEST_F(BiasSliderTest, PresetsTurnTheWheelToTheirRowAndReportIt)
{
    Reports reports;
    Stage stage;
    auto* slider = showSliderWithPresets(stage, reports);
    struct Case {
        int index;
        float value;
        const char* label;
    };
    // −2 and −3 are exact although they come from the same formula: 20 × 0.1f − 4 and 10 × 0.1f −
    // 4 round to them. Neighbouring cases have different values, so looking at the last report is
    // enough to see that each click sent its own.
    const Case cases[] = {
        {0, 1.0000001192092896f, "1"}, // the row's float, not 1
        {1, 5.9604645e-08f, "0"},
        {2, -2.0f, "-2"},
        {3, -3.0f, "-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        kiplo::testing::click(stage.host(), presetCentre(c.index));
        EXPECT_EQ(reports.picker.back(), std::make_pair(std::string("bias"), c.value));
        EXPECT_EQ(slider->labelText(), c.label);
        // A second outlasts the half-second flash, yet is shorter than the 2 s after which the
        // presets fade.
        kiplo::testing::advance(1.0);
    }
}

TEST_F(BiasSliderTest, ASecondQuickTapKeepsItsFlashForItsOwnHalfSecond)
{
    Reports reports;
    Stage stage;
    auto* slider = showSliderWithPresets(stage, reports);
    auto* minus2 = slider->presetButtons()[2];
    auto* minus3 = slider->presetButtons()[3];
    const QColor plain(0, 0, 0, 102);

    kiplo::testing::click(stage.host(), presetCentre(2));
    EXPECT_EQ(minus2->background(), KiploTheme::red());
    kiplo::testing::advance(0.3);
    // At this point the first tap's reset is still 0.2 s away. It falls due while the second
    // button is red, and must not end that button's flash.
    kiplo::testing::click(stage.host(), presetCentre(3));
    EXPECT_EQ(minus2->background(), plain) << "the first loses its red at once";
    EXPECT_EQ(minus3->background(), KiploTheme::red());
    kiplo::testing::advance(0.45); // 0.75 s: past the first tap's half second
    EXPECT_EQ(minus3->background(), KiploTheme::red());
    const QImage flashing = kiplo::testing::paintedWindow(stage.host());
    // The strip runs from 8 to 4 points above the centre, inside the 30-point circle, and checks
    // the painted red as well as the stored colour.
    EXPECT_GT(kiplo::testing::meanColor(flashing, QRect(presetCentre(3) - QPoint(8, 8), QSize(16, 4))).r, 150);
    kiplo::testing::advance(0.05);
    EXPECT_EQ(minus3->background(), plain);
    EXPECT_EQ(slider->lastSelectedButton(), minus3);
}

TEST_F(BiasSliderTest, PresetsShowWhileTheWheelMovesAfterTheFirstSecond)
{
    Reports reports;
    Stage stage;
    auto* slider = showSlider(stage, reports); // at 0.3 s the default selection moved the wheel
    EXPECT_EQ(slider->presetAlphaTarget(), 0);
    nudge(stage, slider);
    EXPECT_EQ(slider->presetAlphaTarget(), 0) << "not within the first second";
    EXPECT_FALSE(slider->presetButtons()[0]->isVisible());

    kiplo::testing::advance(0.7);
    kiplo::testing::wheel(stage.host(), {115, 200}, {0, -120});
    // The presets react to the wheel's movement, so the wheel's own turn is finished first. The
    // fade is read before the slider's animations are finished.
    slider->pickerView()->finishAnimations(); // the wheel turns to the row
    EXPECT_EQ(slider->presetAnimation(), AnimationCurve::easeInOut(0.3));
    slider->finishAnimations();
    EXPECT_EQ(slider->presetAlpha(), 1);
    const QImage shown = kiplo::testing::paintedWindow(stage.host());
    using kiplo::testing::meanColor;
    const double text = meanColor(shown, QRect(presetCentre(0) - QPoint(8, 6), QSize(16, 12))).luma();
    // The circle has a radius of 15, so the patch 9 … 13 points below its centre is inside it, and
    // the one starting at 20 is on the background.
    const double circle = meanColor(shown, QRect(presetCentre(0) + QPoint(-3, 9), QSize(6, 4))).luma();
    const double ground = meanColor(shown, QRect(presetCentre(0) + QPoint(-3, 20), QSize(6, 3))).luma();
    EXPECT_GT(text, circle + 15) << "+1 in white on its dark circle";
    EXPECT_LT(circle, ground - 8);

    kiplo::testing::advance(1.5);
    nudge(stage, slider); // each movement restarts the 2 s
    // This is 3.4 s after the first movement and 1.9 s after the second. Presets still shown here
    // prove that the hiding was put off; the next 0.1 s reaches 2 s from the second movement.
    kiplo::testing::advance(1.9);
    EXPECT_EQ(slider->presetAlphaTarget(), 1);
    kiplo::testing::advance(0.1);
    EXPECT_EQ(slider->presetAlphaTarget(), 0) << "fading out";
    EXPECT_EQ(slider->presetAnimation(), AnimationCurve::easeInOut(0.3));
    slider->finishAnimations();
    EXPECT_FALSE(slider->presetButtons()[0]->isVisible()) << "a faded column takes no taps";
    reports.picker.clear();
    kiplo::testing::click(stage.host(), presetCentre(3));
    EXPECT_TRUE(reports.picker.empty());
}

TEST_F(BiasSliderTest, ANewFrameShowsNoPresetsAndKeepsTheValue)
{
    Reports reports;
    Stage stage;
    auto* slider = showSlider(stage, reports);
    kiplo::testing::advance(0.7); // past the first second
    const int row = slider->pickerView()->selectedRow();
    reports.picker.clear();
    // Shorter and back, as a window resized to portrait and back places it.
    for (const QRect frame : {QRect(100, 100, 105, 168), QRect(100, 100, 105, 200)}) {
        slider->setFrame(frame);
        slider->pickerView()->finishAnimations();
        EXPECT_EQ(slider->presetAlphaTarget(), 0) << frame.height();
        EXPECT_EQ(slider->pickerView()->selectedRow(), row) << frame.height();
    }
    EXPECT_TRUE(reports.picker.empty());
    nudge(stage, slider);
    EXPECT_EQ(slider->presetAlpha(), 1) << "a turn shows them";
}

TEST_F(BiasSliderTest, TouchAreasReachPastTheDrawings)
{
    Reports reports;
    Stage stage;
    auto* slider = showSliderWithPresets(stage, reports);
    // A 30-point preset takes touches 7 points past its edge, not 8.
    const QRectF drawn = biasPresetCell(105, 200, 1).translated(100, 100).adjusted(7, 7, -7, -7);
    const int y = int(drawn.center().y());
    reports.picker.clear();
    kiplo::testing::click(stage.host(), QPoint(int(drawn.left()) - 8, y));
    EXPECT_TRUE(reports.picker.empty());
    kiplo::testing::click(stage.host(), QPoint(int(drawn.left()) - 7, y));
    ASSERT_EQ(reports.picker.size(), 1u);
    EXPECT_EQ(reports.picker[0].second, 5.9604645e-08f);

    // The widget holds the picker grown by a fifth and, for the slider, its touch margin.
    EXPECT_EQ(slider->geometry(), QRect(100, 100, 105, 200).marginsAdded(QMargins(23, 32, 23, 32)));
    Kiplo_VPickerView plain(true, false, std::nullopt, stage.host());
    plain.setFrame(QRect(0, 0, 105, 200));
    EXPECT_EQ(plain.geometry(), QRect(-11, -20, 127, 240));

    // The slider takes a double tap up to 10 points past its frame.
    kiplo::testing::advance(1.0);
    // The frame begins at x 100, so 89 is 11 points outside and 90 is 10. The refused position
    // comes first because an accepted double tap would leave the flag set.
    kiplo::testing::doubleClick(stage.host(), {89, 200});
    EXPECT_FALSE(slider->isDoubleTapInProgress());
    kiplo::testing::doubleClick(stage.host(), {90, 200});
    EXPECT_TRUE(slider->isDoubleTapInProgress());
}
