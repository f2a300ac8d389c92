// The edit slider: its value text and geometry as plain functions, and the slider driven by
// real presses in a shown window.

#include "controls/CustomSlider_edit.h"
#include "controls/EditSliderValues.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <limits>

#include "controls_test_support.h"

using namespace kiplo;
using namespace kiplo::controls;
using kiplo::testing::Stage;

// Checks the slider from its arithmetic up to its pixels. The plain functions are tested first
// with fixed numbers, and the widget tests then reuse that geometry: a 300-point track whose
// 24-point thumb leaves 276 points of travel. Simulated presses go through the stage's host
// widget, so their coordinates are the host's, not the slider's. Results are read back from the
// value, the change signal, the label and the painted window.
TEST(EditSliderValues, ValueTextRoundsToTenthsHalvesAwayFromZero)
{
    struct Case {
        float value;
        const char* text;
    };
    // −0.25 is an exact tie and shows the rounding away from zero. 2.96 becomes 3.0 and loses its
    // ".0", and −0.04 must not come out as "-0".
    const Case cases[] = {{0.55f, "0.6"}, {2.96f, "3"},  {-0.25f, "-0.3"}, {0, "0"},
                          {1, "1"},       {-0.04f, "0"}, {12.35f, "12.4"}, {-7, "-7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(editValueText(c.value), c.text);
    }
}

TEST(EditSliderValues, ThinTrackSmallThumbAndWideTouchAreas)
{
    const QRectF bounds(50, 100, 300, 30);
    const QRectF track = editTrackRect(bounds);
    EXPECT_EQ(track, QRectF(50, 114, 300, 1)) << "half the 2-point track width, on the centre";
    EXPECT_EQ(editThumbRect(track, 0.5), QRectF(188, 102.5, 24, 24));
    // The thumb stays within the track's ends, so its centre runs only from 62 to 338.
    EXPECT_EQ(editThumbRect(track, 0).left(), 50);
    EXPECT_EQ(editThumbRect(track, 1).right(), 350);
    EXPECT_FLOAT_EQ(editValueAt(track, 200, -1, 1), 0);
    EXPECT_FLOAT_EQ(editValueAt(track, 0, -1, 1), -1) << "clamped";
    EXPECT_FLOAT_EQ(editValueAt(track, 400, -1, 1), 1) << "clamped";
    EXPECT_EQ(editThumbRect(track, 1.5), editThumbRect(track, 1));
    EXPECT_EQ(editThumbRect(track, -0.5), editThumbRect(track, 0));
    // NaN fails every comparison, so an ordinary clamp could let it through; it has to count as 0.
    EXPECT_EQ(editThumbRect(track, std::numeric_limits<double>::quiet_NaN()), editThumbRect(track, 0));
    // The touch area adds 20 points on each side, the tracking area below 40 around the thumb.
    EXPECT_EQ(editTouchArea(bounds), QRectF(30, 80, 340, 70));
    EXPECT_EQ(editTrackingArea(QRectF(188, 102.5, 24, 24)), QRectF(148, 62.5, 104, 104));
}

class EditSliderTest : public kiplo::testing::ControlTest {
protected:
    // A slider of −1 … 1 at 0, 300 × 30 at (50, 100): its thumb is centred at (200, 114.5).
    CustomSlider_edit* showSlider(Stage& stage)
    {
        auto* slider = new CustomSlider_edit(stage.host());
        slider->setRange(-1, 1);
        slider->setValue(0);
        slider->setTitle("Exposure");
        slider->setFrame(QRect(50, 100, 300, 30));
        // A gtest ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(stage.show());
        return slider;
    }
};

TEST_F(EditSliderTest, APressBesideTheThumbDragsItAndTheLabelFollowsOnRelease)
{
    Stage stage;
    auto* slider = showSlider(stage);
    QSignalSpy changed(slider, &CustomSlider_edit::valueChanged);
    const QPointF labelAtRest = slider->mapTo(stage.host(), slider->valueLabelCentre().toPoint());
    EXPECT_EQ(labelAtRest, QPointF(200, 116));

    kiplo::testing::press(stage.host(), {230, 115}); // 30 points right of the thumb's centre
    kiplo::testing::moveTo(stage.host(), {260, 115});
    EXPECT_TRUE(slider->isTracking());
    // The thumb keeps its distance from the finger: 30 points of movement take its centre from 200
    // to 230, giving about 0.217. Jumping to the finger at 260 would give about 0.435.
    EXPECT_NEAR(slider->value(), -1 + 2 * (230.0 - 62) / 276, 1e-5);
    EXPECT_EQ(slider->valueLabelText(), "0") << "not continuous: the label waits";
    EXPECT_EQ(changed.count(), 0);
    const QImage dragging = kiplo::testing::paintedWindow(stage.host());
    using kiplo::testing::meanColor;
    // Both samples lie above the track line at 114, so only the thumb can brighten them.
    EXPECT_GT(meanColor(dragging, QRect(226, 106, 8, 4)).luma(), 180) << "the light thumb is under the finger";
    EXPECT_LT(meanColor(dragging, QRect(196, 106, 8, 4)).luma(), 100) << "and no longer where it was";

    kiplo::testing::release(stage.host(), {260, 115});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_NEAR(changed.at(0).at(0).toFloat(), slider->value(), 0);
    EXPECT_EQ(slider->valueLabelText(), "0.2");
    EXPECT_EQ(slider->mapTo(stage.host(), slider->valueLabelCentre().toPoint()), QPoint(230, 116));
}

TEST_F(EditSliderTest, PressesAwayFromTheThumbChangeNothing)
{
    Stage stage;
    auto* slider = showSlider(stage);
    QSignalSpy changed(slider, &CustomSlider_edit::valueChanged);
    struct Case {
        const char* name;
        QPoint press;
        bool tracks;
    };
    // A press must fall in both areas, here x 148 to 252 and y from 80. The third case is within
    // the thumb's reach but above the slider's.
    const Case cases[] = {
        {"on the track 60 points from the thumb", {260, 115}, false},
        {"15 points above the slider, over the thumb", {200, 85}, true},
        {"25 points above: outside the slider", {200, 75}, false},
        {"41 points left of the thumb's edge", {147, 115}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slider->setValue(0);
        // Cleared after the reset, so a signal from setValue would not be counted.
        changed.clear();
        kiplo::testing::drag(stage.host(), c.press, c.press + QPoint(40, 0), 4, 0);
        EXPECT_EQ(changed.count(), c.tracks ? 1 : 0);
        EXPECT_EQ(slider->value() != 0, c.tracks);
    }
}

TEST_F(EditSliderTest, TitleSitsAboveTheLeftEnd)
{
    Stage stage;
    showSlider(stage);
    const QImage image = kiplo::testing::paintedWindow(stage.host());
    using kiplo::testing::meanColor;
    // The strip further right at the same height serves as the background to compare with.
    EXPECT_GT(meanColor(image, QRect(50, 90, 50, 10)).luma(), meanColor(image, QRect(150, 90, 50, 10)).luma() + 15);
}
