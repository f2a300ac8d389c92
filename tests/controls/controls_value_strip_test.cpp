// The value strip and the live-time control that wraps it: rows and places as plain functions,
// the strip driven by real taps, the saved time restored from the settings of the test's home.

#include "controls/LiveTimeControlView.h"
#include "controls/PageViewPicker.h"
#include "controls/ValueStripValues.h"
#include "platform/UserDefaults.h"
#include "ui/controls/WheelPicker.h"

#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>
#include <limits>

#include "controls_test_support.h"

using namespace kiplo;
using namespace kiplo::controls;
using kiplo::testing::Stage;

TEST(ValueStripValues, RowsAddTheStepInFloat)
{
    // The comparison is exact, so the rows must come from repeated float addition of the step.
    // Multiplying the step by an index, or adding in double, could give slightly different values.
    EXPECT_EQ(stripValues(0.2f, 1.0f, 0.2f), (std::vector<float>{0.2f, 0.4f, 0.6f, 0.8f, 1.0f}));
    // Nine additions of 0.1f to 0.1f end just above 1.0, so the row meant to be 1.0 fails the
    // upper bound and is dropped. The eighth row is about 0.8000001, which is why looking up 0.8f
    // finds nothing. In the same way 0.7 is overshot below and six rows remain.
    const auto tenths = stripValues(0.1f, 1.0f, 0.1f);
    ASSERT_EQ(tenths.size(), 9u) << "the accumulated steps overshoot 1.0";
    EXPECT_EQ(tenths.back(), 0.900000095f);
    EXPECT_EQ(stripRowOf(tenths, 0.8f), -1) << "0.8 is not exactly a row";
    EXPECT_EQ(stripValues(0.1f, 0.7f, 0.1f).size(), 6u);

    struct Invalid {
        const char* name;
        float lo, hi, step;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each of these would break a plain loop that adds the step until the maximum is passed. At
    // 1e8 neighbouring floats are 8 apart, so adding 1 changes nothing and the loop would not end.
    // The last case does end, but only after a million rows.
    for (const Invalid& c : {Invalid{"zero step", 0, 1, 0}, Invalid{"negative step", 0, 1, -0.2f},
                             Invalid{"not a number", nan, 1, 0.2f}, Invalid{"a step lost in the value", 1e8f, 2e8f, 1},
                             Invalid{"too many rows", 0, 1e6f, 1}}) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(stripValues(c.lo, c.hi, c.step).empty());
    }
    EXPECT_EQ(stripValues(1, 0, 0.2f), std::vector<float>{}) << "an empty range has no rows";

    EXPECT_EQ(stripValueText(0.6f), "0.6");
    EXPECT_EQ(stripValueText(1.0f), "1.0");
    EXPECT_EQ(stripValuesText({0.2f, 1.0f}), "[0.2, 1.0]");
    // Buttons are 30 wide with gaps of 10: five need 5 * 30 + 4 * 10 = 190, and centring that in
    // 340 leaves 75 on the left. A single button has no gap and starts at 155.
    EXPECT_EQ(bookmarkWrapper(340, 5), QRectF(75, 0, 190, 30));
    EXPECT_EQ(bookmarkWrapper(340, 1), QRectF(155, 0, 30, 30));
    EXPECT_TRUE(bookmarkWrapper(340, 0).isEmpty());
    EXPECT_EQ(frameText(QRectF(75, 0, 190, 30)), "(75.0, 0.0, 190.0, 30.0)");
    const auto sorted = bookmarksByValue({{"1", 1.0f}, {".2", 0.2f}, {".6", 0.6f}});
    EXPECT_EQ(sorted.front().first, ".2");
    EXPECT_EQ(sorted.back().first, "1");
    // The top 30 points belong to the bookmarks, and the picker gets the other 60. The value
    // label, 30 by 20, is centred in that lower part and not in the whole height, which gives y
    // 50.
    EXPECT_EQ(stripPickerFrame(340, 90), QRectF(0, 30, 340, 60));
    EXPECT_EQ(stripValueLabel(340, 90), QRectF(155, 50, 30, 20));
}

namespace {

// One recorder serves both levels. The strip reports floats and the live-time control reports
// doubles, so a test can tell at which level a value was told.
struct StripReports : PageViewPickerDelegate, Delegate_LiveTimeControlView {
    std::vector<float> chosen;
    std::vector<double> times;
    void valueSelected(float value) override { chosen.push_back(value); }
    void setExposureTime(double time) override { times.push_back(time); }
};

const std::map<std::string, float> kFiveBookmarks{{".2", 0.2f}, {".4", 0.4f}, {".6", 0.6f}, {".8", 0.8f}, {"1", 1.0f}};

} // namespace

class ValueStripTest : public kiplo::testing::ControlTest {};

TEST_F(ValueStripTest, ChangeValueSelectsOnlyAnExactRow)
{
    StripReports reports;
    PageViewPicker strip;
    strip.delegate = &reports;
    strip.resize(340, 90);
    ASSERT_EQ(strip.exposureValues().size(), 5u) << "the defaults 0.2 … 1.0 in steps of 0.2";
    // Having rows does not mean that one was chosen: the text stays empty until a value is
    // selected.
    EXPECT_TRUE(strip.selectedValueText().isEmpty());

    kiplo::testing::LogCapture log;
    // The row, the text and the report are all in place when the call returns, without any
    // animation being finished.
    strip.changeValue(1.0f);
    EXPECT_EQ(strip.pickerView()->selectedRow(), 4);
    EXPECT_EQ(strip.selectedValueText(), "1.0");
    EXPECT_EQ(reports.chosen, std::vector<float>{1.0f});
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"changeValue value : 1.0", "[0.2, 0.4, 0.6, 0.8, 1.0]",
                                                     "changeValue value string : 1.0"}));

    // A value that matches no row leaves the earlier selection and its text as they were. The
    // strip does not look for the nearest row as the picker dials do.
    strip.changeValue(0.3f);
    EXPECT_EQ(strip.pickerView()->selectedRow(), 4);
    EXPECT_EQ(strip.selectedValueText(), "1.0");
    EXPECT_EQ(reports.chosen.size(), 1u) << "no row, no report";

    // The new fields take effect through reloadValues, which builds the rows again. With steps of
    // 0.1 the row near 0.8 is not exactly 0.8f, so the changeValue that follows is ignored and the
    // count of reports stays at one.
    strip.minValue = 0.1f;
    strip.stepInterval = 0.1f;
    strip.reloadValues();
    EXPECT_EQ(strip.exposureValues().size(), 9u);
    strip.changeValue(0.8f);
    EXPECT_EQ(reports.chosen.size(), 1u);
}

TEST_F(ValueStripTest, BookmarksSitAboveTheStripByValueAndJumpToTheirValue)
{
    StripReports reports;
    Stage stage;
    auto* strip = kiplo::testing::placeControl<PageViewPicker>(stage, reports, QRect(30, 50, 340, 90));
    strip->updateViewForBookmarks();
    EXPECT_TRUE(strip->bookmarkButtons().empty()) << "no bookmarks, no row";
    EXPECT_TRUE(strip->bookmarkWrapperFrame().isEmpty());

    strip->bookmarks = kFiveBookmarks;
    kiplo::testing::LogCapture log;
    // Setting the bookmarks does not build the buttons. This call does, and it has to be repeated
    // after each change of the map.
    strip->updateViewForBookmarks();
    EXPECT_TRUE(log.contains("buttonWrapper frame : (75.0, 0.0, 190.0, 30.0)"));
    const auto& buttons = strip->bookmarkButtons();
    ASSERT_EQ(buttons.size(), 5u);
    const QRectF wrapper = strip->bookmarkWrapperFrame();
    EXPECT_EQ(wrapper.width(), 190);
    const char* texts[] = {".2", ".4", ".6", ".8", "1"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(buttons[std::size_t(i)]->geometry(), QRect(int(wrapper.x()) + 40 * i, 0, 30, 30));
        EXPECT_EQ(buttons[std::size_t(i)]->text(), texts[i]);
    }
    strip->updateViewForBookmarks();
    // findChildren also counts buttons that merely wait for deferred deletion, and no events run
    // in between, so the old row must leave the strip within the call itself.
    EXPECT_EQ(strip->findChildren<BookmarkButton*>().size(), 5u) << "the old row is gone";

    ASSERT_TRUE(stage.show());
    // The ".6" bookmark: opaque at once; the label grows, and as it shrinks back the strip jumps.
    kiplo::testing::click(stage.host(), strip->mapTo(stage.host(), buttons[2]->geometry().center()));
    EXPECT_EQ(buttons[2]->fillAlpha(), 1);
    // The tap alone chooses nothing yet. The jump hangs on the label's animation, which stands
    // still until it is finished in the next step.
    EXPECT_TRUE(reports.chosen.empty());
    strip->finishAnimations();
    EXPECT_EQ(reports.chosen, std::vector<float>{0.6f}) << "told once, through changeValue";
    EXPECT_EQ(strip->selectedValueText(), "0.6");
    EXPECT_EQ(strip->pickerView()->selectedRow(), 2);
    EXPECT_EQ(buttons[2]->fillAlpha(), 0.5);
    EXPECT_EQ(strip->labelScale(), 1);

    // The strip as a person sees it: the dark label box with "0.6" at the centre of the strip,
    // and the round bookmarks above.
    const QImage image = kiplo::testing::paintedWindow(stage.host());
    using kiplo::testing::meanColor;
    // The label box covers x 185 to 215 and y 100 to 120 in the window. The first patch lies over
    // the digits at its centre, the second in its empty corner, so the difference is the text
    // alone.
    EXPECT_GT(meanColor(image, QRect(193, 106, 14, 8)).luma(), meanColor(image, QRect(187, 102, 3, 3)).luma() + 20);
    // The first bookmark covers x 105 to 135, and the patch sits low in it, below the text. It is
    // compared with the bare window at the same height, left of the strip's edge at x 30.
    EXPECT_LT(meanColor(image, QRect(117, 73, 6, 3)).luma(), meanColor(image, QRect(20, 73, 6, 3)).luma() - 10);
}

TEST_F(ValueStripTest, AUsersChoiceIsShownLoggedAndReported)
{
    StripReports reports;
    Stage stage;
    auto* strip = kiplo::testing::placeControl<PageViewPicker>(stage, reports, QRect(30, 50, 340, 90));
    ASSERT_TRUE(stage.show());
    kiplo::testing::LogCapture log;
    // Row 0 sits at the centre (x 200); a tap two rows (80 points) right picks 0.6.
    kiplo::testing::click(stage.host(), {280, 110});
    // Rows are 40 points apart, so 80 points to the right is row 2. The choice is reported without
    // finishing an animation, unlike a tap on a bookmark.
    EXPECT_EQ(reports.chosen, std::vector<float>{0.6f});
    EXPECT_EQ(strip->selectedValueText(), "0.6");
    EXPECT_TRUE(log.contains("selectedValue : 0.6"));
}

// --- the live-time control -----------------------------------------------------------------------

class LiveTimeTest : public kiplo::testing::ControlTest {};

TEST_F(LiveTimeTest, TheSavedTimeIsChosenAgain)
{
    struct Case {
        const char* name;
        std::optional<Value> stored;
        int row;              // -1: nothing chosen
        double told;
    };
    // A stored number is narrowed to float, looked up as an exact row and told as a double, so 0.8
    // comes back as 0.800000011920929. Text and Booleans do not count as numbers: true selects the
    // minimum and not the row for 1. A number that matches no row is different again, as nothing
    // is chosen and nothing is told.
    const Case cases[] = {
        {"nothing saved: the minimum", std::nullopt, 0, 0.20000000298023224},
        {"0.8: the fourth row, the float widened", Value(0.8), 3, 0.800000011920929},
        {"a whole number", Value(1), 4, 1.0},
        {"text", Value("abc"), 0, 0.20000000298023224},
        {"a Boolean", Value(true), 0, 0.20000000298023224},
        {"a number that is no row", Value(0.3), -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& defaults = UserDefaults::standard();
        // The settings are shared by all cases and the control writes to them, so each case sets
        // or removes the key first. Otherwise the first case would find a value left from before.
        if (c.stored)
            defaults.set(LiveTimeControlView::valueKey, *c.stored);
        else
            defaults.set(LiveTimeControlView::valueKey, std::nullopt);
        StripReports reports;
        LiveTimeControlView control;
        // The delegate must be attached before configureRange, because the saved time is chosen
        // and reported during that call.
        control.delegate = &reports;
        control.resize(340, 100);
        control.configureRange(0.2f, 1.0f, 0.2f);
        if (c.row < 0) {
            EXPECT_TRUE(reports.times.empty());
            EXPECT_TRUE(control.pageViewPicker()->selectedValueText().isEmpty());
            EXPECT_EQ(defaults.optionalDouble(LiveTimeControlView::valueKey), 0.3) << "left as it was";
            continue;
        }
        EXPECT_EQ(control.pageViewPicker()->pickerView()->selectedRow(), c.row);
        ASSERT_EQ(reports.times.size(), 1u);
        EXPECT_EQ(reports.times[0], c.told);
        EXPECT_EQ(control.selectedDuration(), c.told);
        // Restoring also writes back: a missing or unusable entry is replaced by the minimum, and
        // a stored 0.8 by its widened float.
        EXPECT_EQ(defaults.optionalDouble(LiveTimeControlView::valueKey), c.told) << "saved as a float";
    }
}

TEST_F(LiveTimeTest, BookmarksArriveAfterAMomentAndChooseTheirTime)
{
    StripReports reports;
    Stage stage;
    auto* control = kiplo::testing::placeControl<LiveTimeControlView>(stage, reports, QRect(30, 50, 340, 100));
    control->configureRange(0.2f, 1.0f, 0.2f);
    EXPECT_TRUE(control->pageViewPicker()->bookmarkButtons().empty());
    // The bookmarks are put in by a delayed step, which runs only when the manual clock is moved
    // on.
    kiplo::testing::advance(0.3);
    EXPECT_EQ(control->pageViewPicker()->bookmarks, kFiveBookmarks);
    const auto& buttons = control->pageViewPicker()->bookmarkButtons();
    ASSERT_EQ(buttons.size(), 5u);
    ASSERT_TRUE(stage.show());
    EXPECT_EQ(control->pageViewPicker()->geometry(), QRect(0, 0, 340, 90)) << "pinned, 10 points above the bottom";
    // configureRange has already reported the restored time, so it is cleared to leave the
    // bookmark's report alone.
    reports.times.clear();
    kiplo::testing::click(stage.host(), buttons[4]->mapTo(stage.host(), buttons[4]->rect().center()));
    control->pageViewPicker()->finishAnimations();
    EXPECT_EQ(reports.times, std::vector<double>{1.0});
    EXPECT_EQ(UserDefaults::standard().optionalDouble(LiveTimeControlView::valueKey), 1.0);

    // A control removed before its bookmarks arrive leaves nothing behind.
    QPointer<LiveTimeControlView> gone = new LiveTimeControlView(stage.host());
    // This leaves a delayed step pending for a control that is deleted before the clock moves.
    // When the time comes, the step has to notice that and not touch the control.
    gone->configureRange(0.2f, 1.0f, 0.2f);
    delete gone;
    EXPECT_NO_FATAL_FAILURE(kiplo::testing::advance(0.3));
}

TEST_F(LiveTimeTest, OnlyTheCaptureAnimationsEndShowsTheStripAgain)
{
    LiveTimeControlView control;
    control.resize(340, 100);
    // A child counts as visible only while its parents are shown, so without this the visibility
    // checks on the strip would fail whatever the control did.
    control.show();
    QPointer<QWidget> layer = new QWidget(&control);
    control.setCaptureAnimationLayer(layer);
    control.pageViewPicker()->hide();

    control.animationDidStop("flash", true);
    // No event loop runs here, so deferred deletions are carried out by hand. Doing so after the
    // unrelated animation as well proves that the layer was not even marked for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(layer);
    EXPECT_FALSE(control.pageViewPicker()->isVisible());

    // The name decides: this one removes the layer and shows the strip, while "flash" above, which
    // also finished, did neither.
    control.animationDidStop("captureAnimation", true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(layer) << "the layer is taken away";
    EXPECT_TRUE(control.pageViewPicker()->isVisible());
}
