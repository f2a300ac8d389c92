// The layout-made zoom control driving a camera's zoom through its dial, and the ruler of lines,
// each shown in a window and dragged or painted there.

#include "controls/KiploZoomControl.h"
#include "controls/RotatingCircleView.h"
#include "media/capture/CaptureDevice.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "controls_test_support.h"

using namespace kiplo;
using kiplo::testing::Stage;

class ZoomControlTest : public kiplo::testing::ControlTest {
protected:
    // A 300 × 200 control at (50, 100): its dial, 100 × 100 centred at (240, 100), covers
    // (240, 150) … (340, 250) in the window, and so does its touch area.
    KiploZoomControl* showControl(Stage& stage)
    {
        auto* control = new KiploZoomControl(QRect(50, 100, 300, 200), stage.host());
        EXPECT_TRUE(stage.show());
        kiplo::testing::advance(0.1);
        return control;
    }
};

TEST_F(ZoomControlTest, TheDialSitsAtTheRightWithTheRangeZeroToFive)
{
    Stage stage;
    auto* control = showControl(stage);
    RotatingCircleView* dial = control->rotatingCircleView();
    EXPECT_EQ(dial->geometry(), QRect(190, 50, 100, 100)) << "centre (width − 60, mid Y)";
    EXPECT_EQ(dial->minValue, 0);
    EXPECT_EQ(dial->maxValue, 5);
    EXPECT_TRUE(dial->isLaidOut());
}

TEST_F(ZoomControlTest, DraggingTheDialSetsTheDevicesZoomWithinItsRange)
{
    Stage stage;
    auto* control = showControl(stage);
    auto device = media::CaptureDevice::defaultDevice(media::MediaType::video);
    ASSERT_TRUE(device);
    control->cameraDevice = device;
    const float lowest = device->minAvailableVideoZoomFactor();
    const float highest = device->maxAvailableVideoZoomFactor();

    // Down 30 points: the dial turns 0.6 rad from the top of its scale.
    kiplo::testing::press(stage.host(), {290, 200});
    kiplo::testing::moveTo(stage.host(), {290, 230});
    const double level = control->rotatingCircleView()->currentValue();
    EXPECT_NEAR(level, 5 * 0.6 / 2.0923007072908018, 1e-9);
    EXPECT_EQ(control->zoomLevel, level);
    EXPECT_FLOAT_EQ(device->videoZoomFactor(), std::clamp(float(level), lowest, highest));
    EXPECT_FALSE(device->isLockedForConfiguration()) << "the lock is given back";
    kiplo::testing::release(stage.host(), {290, 230});

    // A failed lock is said and changes nothing.
    const float before = device->videoZoomFactor();
    kiplo::testing::LogCapture log;
    device->setConfigurationLockAvailable(false);
    control->zoomLevel = 4;
    control->applyZoom();
    device->setConfigurationLockAvailable(true);
    EXPECT_TRUE(log.contains("Failed to set zoom level: ")) << "the lock's failure is reported";
    EXPECT_EQ(device->videoZoomFactor(), before);

    // Without a device a turn changes only the level.
    control->cameraDevice.reset();
    control->rotatingCircleView()->animateRotation(2);
    EXPECT_EQ(control->zoomLevel, 2);
    EXPECT_EQ(device->videoZoomFactor(), before);
}

TEST(LineView, LinesEveryFivePointsWithAGapAroundTheMiddle)
{
    const auto lines = LineView::lines(100);
    std::vector<double> ys;
    for (const auto& line : lines)
        ys.push_back(line.y);
    EXPECT_EQ(ys, (std::vector<double>{0, 5, 10, 15, 20, 25, 30, 70, 75, 80, 85, 90, 95, 100}))
        << "35 … 65 lie within 15 points of the middle";
    for (const auto& line : lines)
        EXPECT_EQ(line.width, int(line.y / 5) % 5 == 0 ? 1.0 : 0.5) << "y " << line.y;
}

TEST(LineView, PaintsWhiteLinesOverWhatIsBehindAndTakesNoInput)
{
    Stage stage({200, 200});
    auto* lines = new LineView(stage.host());
    lines->setGeometry(20, 20, 100, 100);
    ASSERT_TRUE(stage.show());
    const QImage painted = kiplo::testing::paintedWindow(stage.host());
    // A line at y covers the rows either side of it: its light over the window's grey in both.
    auto light = [&](int y) {
        int sum = 0;
        for (int row : {y - 1, y})
            sum += std::max(0, qGray(painted.pixel(60, row)) - 40);
        return sum;
    };
    EXPECT_GT(light(20 + 25), 180) << "every fifth line, 1 point wide";
    EXPECT_GT(light(20 + 10), 60) << "a thin line";
    EXPECT_LT(light(20 + 10), 160) << "half as wide";
    EXPECT_LT(light(20 + 50), 10) << "the middle stays clear";
    EXPECT_LT(light(20 + 40), 10);
    EXPECT_LT(light(20 + 48), 10) << "the window shows between the lines";
    EXPECT_TRUE(lines->testAttribute(Qt::WA_TransparentForMouseEvents));
}
