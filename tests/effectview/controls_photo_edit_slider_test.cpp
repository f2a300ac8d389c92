// The adjustment panel's ruler: rows highest first on the even grid (zero exactly in the
// middle), the nearest row chosen without a report, the user's picks and live values, the texts
// and the label's turn with the device, driven by real events on a shown window.
#include "effectview/controls/Kiplo_AdjustCommonSlider.h"
#include "effectview/controls/Kiplo_PhotoEdit_Slider.h"
#include "platform/MotionProvider.h"
#include "ui/controls/WheelPicker.h"

#include <gtest/gtest.h>

#include <numbers>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Keeps the reported values in order, repeats included, since the tests check both how many
// reports arrive and what they hold.
struct Recorder : Kiplo_PhotoEdit_Slider_Delegate {
    std::vector<float> values;
    void sliderValueChanged(float value) override { values.push_back(value); }
};

class PhotoEditSlider : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The orientation is set before the slider is built, so that the slider starts with its
        // label unturned. The provider is shared, and another test may have left a different
        // orientation.
        MotionProvider::shared().setRestingOrientation(DeviceOrientation::landscapeLeft);
        window.setStyleSheet(QStringLiteral("background: #101010;"));
        slider = new Kiplo_PhotoEdit_Slider(SliderOrientation::vertical, &window);
        slider->setGeometry(40, 20, 60, 300);
        slider->delegate = &recorder;
    }
    // The slider's geometry is relative to the window, and the mouse events are sent to the
    // window, so this point can be used for them directly. For the geometry above it is (69, 169).
    QPoint centre() const { return slider->geometry().center(); }

    QWidget window;
    Kiplo_PhotoEdit_Slider* slider = nullptr;
    Recorder recorder;
};

} // namespace

TEST_F(PhotoEditSlider, RowsRunHighestFirstWithZeroInTheMiddle)
{
    // The arguments are the value, the lowest and highest row and the step. From -1 to 1 by 0.05
    // there are 40 steps and so 41 rows.
    slider->setSliderRange(0, -1, 1, 0.05f);
    const auto& rows = slider->sliderValues();
    ASSERT_EQ(rows.size(), 41u);
    EXPECT_EQ(rows.front(), 1.0f);
    EXPECT_EQ(rows.back(), -1.0f);
    // The comparison is exact because adding up float steps of 0.05 could leave a tiny remainder
    // in place of zero.
    EXPECT_EQ(rows[20], 0.0f) << "zero exactly: no adjustment counts as one";
    EXPECT_EQ(slider->selectedRow(), 20);
    EXPECT_TRUE(slider->didSelected());
    EXPECT_TRUE(recorder.values.empty()) << "placing the value reports nothing";

    struct Case {
        float value;
        int row;
    };
    // The row follows from (1 - value) / 0.05. For -0.7 that is 34; -0.024 gives 20.48 and so row
    // 20; 0.025 lies midway between rows 19 and 20 and takes the higher value, row 19. A value of
    // 5 is beyond the range and lands on the first row.
    for (const Case& c : {Case{0.025f, 19}, Case{-0.024f, 20}, Case{5, 0}, Case{-0.7f, 34}}) {
        slider->setSliderRange(c.value, -1, 1, 0.05f);
        EXPECT_EQ(slider->selectedRow(), c.row) << c.value;
    }
    slider->setSliderRange(0.5f, 0, 1, 0.05f);
    EXPECT_EQ(slider->sliderValues().size(), 21u);
    EXPECT_EQ(slider->selectedRow(), 10);
    EXPECT_TRUE(recorder.values.empty());
}

TEST_F(PhotoEditSlider, AnInvalidRangeIsLoggedAndChangesNothing)
{
    // A valid range comes first, so there are a list of 21 rows and a wheel that the refused calls
    // could damage.
    slider->setSliderRange(0, -1, 1, 0.1f);
    WheelPickerView* wheel = slider->pickerView();
    // The three cases are an empty range, a zero step and a negative step.
    for (auto [lo, hi, step] : {std::tuple<float, float, float>{1, 1, 0.1f}, {0, 1, 0}, {0, 1, -1}}) {
        // A fresh capture for each case makes sure that each one logs its own message.
        LogCapture log;
        slider->setSliderRange(0, lo, hi, step);
        EXPECT_TRUE(log.contains("잘못된 범위 또는 스텝 값입니다."));
        EXPECT_EQ(slider->sliderValues().size(), 21u);
        EXPECT_EQ(slider->pickerView(), wheel) << "the wheel stays";
    }
}

TEST_F(PhotoEditSlider, TheUsersRowsAreReportedEachTimeAndLiveValuesNeverTwice)
{
    slider->setSliderRange(0, -1, 1, 0.05f);
    ASSERT_TRUE(showWindow(&window, QSize(140, 340)));
    // The wheel has to rest on row 20 before the drag starts, or the rows counted below would
    // start from another place.
    slider->pickerView()->finishAnimations();
    EXPECT_TRUE(recorder.values.empty()) << "nor does laying it out";

    // Live: the values under the centre while the wheel turns, then the row it settles on.
    press(&window, centre());
    // Dragging up moves down the list. At 15 points a row, 45 points lead from row 20 to row 23,
    // whose value is 1 - 23 × 0.05 = -0.15. The small moves let the wheel pass the rows between
    // one by one.
    for (int dy = 10; dy <= 45; dy += 5)
        moveTo(&window, centre() + QPoint(0, -dy));
    const std::vector<float> live = recorder.values;
    ASSERT_FALSE(live.empty());
    EXPECT_TRUE(std::adjacent_find(live.begin(), live.end()) == live.end()) << "never a value twice in a row";
    EXPECT_EQ(live.back(), -0.15f) << "three rows down the list";
    release(&window, centre() + QPoint(0, -45));
    EXPECT_EQ(recorder.values.back(), -0.15f);
    EXPECT_EQ(recorder.values.size(), live.size() + 1) << "the settled row is reported even when it was just heard";
    EXPECT_EQ(slider->lastSendValue(), -0.15f);

    // Not live: only where it comes to rest; the same row again is reported again.
    slider->isLiveUpdateMode = false;
    recorder.values.clear();
    // One notch up goes from row 23 to row 22, -0.1, and one notch down returns to -0.15. Without
    // live updates each notch gives a single report.
    wheel(&window, centre(), QPoint(0, 120));
    wheel(&window, centre(), QPoint(0, -120));
    EXPECT_EQ(recorder.values, (std::vector<float>{-0.1f, -0.15f}));
    // The row under the centre is already selected, yet the tap adds a third report, so a receiver
    // must accept the same value twice.
    click(&window, centre());
    EXPECT_EQ(recorder.values.back(), -0.15f) << "a tap on the row shown";
    EXPECT_EQ(recorder.values.size(), 3u);
}

TEST_F(PhotoEditSlider, ValueTexts)
{
    struct Case {
        float value;
        const char* text;
    };
    // The zero before the point and needless zeros after it are dropped and the sign is kept: 0.5
    // gives ".5" and -0.5 gives "-.5". Whole numbers, zero included, have no point.
    for (const Case& c : {Case{0.5f, ".5"}, Case{1, "1"}, Case{0, "0"}, Case{0.25f, ".25"}, Case{1.5f, "1.5"},
                          Case{-0.5f, "-.5"}, Case{-1, "-1"}, Case{0.05f, ".05"}})
        EXPECT_EQ(Kiplo_PhotoEdit_Slider::valueTextFor(c.value), c.text) << c.value;
    slider->valueToText(0.5f);
    EXPECT_EQ(slider->labelText(), ".5");
    // A plain text goes into the same label as the value and replaces it.
    slider->setText("Exposure");
    EXPECT_EQ(slider->labelText(), "Exposure");
}

TEST_F(PhotoEditSlider, TheLabelTurnsWithTheDevice)
{
    slider->setSliderRange(0, -1, 1, 0.05f);
    ASSERT_TRUE(showWindow(&window, QSize(140, 340)));
    const double pi = std::numbers::pi;
    struct Case {
        DeviceOrientation orientation;
        double angle;
        QRectF frame; // in the slider (60 × 300, centre 30, 150)
        bool background;
    };
    // Unturned or upside down, the 80 × 24 label is centred on the slider at (30, 150). Turned
    // sideways it becomes 24 × 80, its middle moves 32 points to the right, to x = 62, and its
    // background goes away.
    const Case cases[] = {
        {DeviceOrientation::landscapeLeft, 0, {-10, 138, 80, 24}, true},
        {DeviceOrientation::portrait, -pi / 2, {50, 110, 24, 80}, false},
        {DeviceOrientation::faceDown, -pi / 2, {50, 110, 24, 80}, false},
        {DeviceOrientation::portraitUpsideDown, pi / 2, {50, 110, 24, 80}, false},
        {DeviceOrientation::landscapeRight, pi, {-10, 138, 80, 24}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.orientation));
        MotionProvider::shared().setDeviceOrientation(c.orientation);
        // The new orientation reaches the slider through the event loop, so events are run before
        // the label is read.
        pumpEvents();
        EXPECT_DOUBLE_EQ(slider->labelRotation(), c.angle);
        EXPECT_EQ(slider->labelFrame(), c.frame);
        EXPECT_EQ(slider->labelHasBackground(), c.background);
    }
    // The red label, painted upright in landscape left.
    MotionProvider::shared().setDeviceOrientation(DeviceOrientation::landscapeLeft);
    pumpEvents();
    // The label reaches 40 points left of the centre and 12 above it, so this patch of 4 × 4
    // pixels lies inside its red background.
    const auto red = meanColor(paintedWindow(&window), QRect(centre().x() - 26, centre().y() - 9, 4, 4));
    EXPECT_GT(red.r, 190);
    EXPECT_LT(red.g, 40);
}
