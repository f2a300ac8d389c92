// The camera-dials window: every dial set as the camera sets it, each report printed.
#include "controls/BiasSliderView.h"
#include "controls/CustomSlider_edit.h"
#include "controls/LiveTimeControlView.h"
#include "controls/PickerDials.h"
#include "controls/RotatingCircleView.h"
#include "controls/ShakeDetectionView.h"
#include "controls/WhiteBalanceControlView.h"
#include "lab/CameraDials.h"

#include <QTest>
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace kiplo;

TEST(CameraDials, ShowsTheDialsAndPrintsTheirReports)
{
    kiplo::testing::useManualScheduler();
    // Created before the window, so the reports made while it is built and shown are captured too;
    // the shutter and iso reports are expected before any time is advanced.
    kiplo::testing::LogCapture log;
    CameraDialsWindow window;
    window.show();
    EXPECT_TRUE(window.shutter() && window.iso() && window.whiteBalance() && window.zoomSteps() && window.bias()
                && window.edit());
    EXPECT_TRUE(log.contains("report shutter 4.0"));
    EXPECT_TRUE(log.contains("report iso 200"));
    EXPECT_FALSE(log.contains("report wb")) << "not before the user drags it";
    kiplo::testing::advance(0.3);
    // The report keeps a tiny non-zero value as it is, while the label below shows a plain 0.
    EXPECT_TRUE(log.contains("report bias 5.9604645e-08"));
    EXPECT_EQ(window.bias()->labelText(), "0");
    // The same dial reported 4.0 above: the report carries the denominator, the label the
    // fraction.
    EXPECT_EQ(window.shutter()->labelText(), "1 / 4");

    EXPECT_TRUE(window.zoom() && window.liveTime() && window.level() && window.pad());
    // This is 0.2 held as a float and printed with the digits of a double, so the text must match
    // to the last digit.
    EXPECT_TRUE(log.contains("report live-time 0.20000000298023224")) << "nothing saved in a new home";
    EXPECT_EQ(window.liveTime()->pageViewPicker()->bookmarkButtons().size(), 5u);
    kiplo::testing::advance(0.1);
    EXPECT_EQ(window.zoom()->labelText(), "1.0 x");

    // The arrow keys tilt the simulated device; the level guide follows.
    const QPointF level = window.level()->yellowCentre();
    // Both keys are pressed before time moves, so one short advance shows both tilts: Right adds
    // 2.5 to x, Up takes 2.5 from y, which grows downwards. The start was read first, so the check
    // does not depend on where the guide rests.
    QTest::keyClick(&window, Qt::Key_Right);
    QTest::keyClick(&window, Qt::Key_Up);
    kiplo::testing::advance(0.02);
    EXPECT_EQ(window.level()->yellowCentre(), level + QPointF(2.5, -2.5));
}
