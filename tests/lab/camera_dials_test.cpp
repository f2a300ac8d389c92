// The camera-dials window: every dial set as the camera sets it, each report printed.
#include "controls/BiasSliderView.h"
#include "controls/CustomSlider_edit.h"
#include "controls/PickerDials.h"
#include "lab/CameraDials.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace kiplo;

TEST(CameraDials, ShowsTheDialsAndPrintsTheirReports)
{
    kiplo::testing::useManualScheduler();
    kiplo::testing::LogCapture log;
    CameraDialsWindow window;
    window.show();
    EXPECT_TRUE(window.shutter() && window.iso() && window.whiteBalance() && window.zoomSteps() && window.bias()
                && window.edit());
    EXPECT_TRUE(log.contains("report shutter 4.0"));
    EXPECT_TRUE(log.contains("report iso 200"));
    EXPECT_FALSE(log.contains("report wb")) << "not before the user drags it";
    kiplo::testing::advance(0.3);
    EXPECT_TRUE(log.contains("report bias 5.9604645e-08"));
    EXPECT_EQ(window.bias()->labelText(), "0");
    EXPECT_EQ(window.shutter()->labelText(), "1 / 4");
}
