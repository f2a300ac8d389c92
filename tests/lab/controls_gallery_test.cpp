// The controls gallery window holds a live example of each control.
#include "lab/ControlsGallery.h"
#include "platform/Haptics.h"
#include "simulation/simulator/Lens_Button.h"
#include "ui/controls/DialSliderView.h"
#include "ui/controls/IntensityControl.h"
#include "ui/controls/PresetImagePreview.h"
#include "ui/controls/VisualEffectScrollView.h"
#include "ui/controls/WheelPicker.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace kiplo;

// Builds the controls gallery and looks at it from outside: one test counts its child widgets by
// type, the other follows the shared haptics sink through the window's lifetime. The gallery
// replaces the sink while it exists and puts the earlier one back when destroyed.
TEST(ControlsGallery, ShowsEveryControl)
{
    ControlsGallery gallery;
    gallery.show();
    EXPECT_GE(gallery.findChildren<WheelPickerView*>().size(), 2);
    EXPECT_EQ(gallery.findChildren<IntensityControl_horizon*>().size(), 1);
    EXPECT_EQ(gallery.findChildren<DialSliderView*>().size(), 1);
    EXPECT_EQ(gallery.findChildren<VisualEffectScrollView*>().size(), 1);
    EXPECT_EQ(gallery.findChildren<PresetImagePreview*>().size(), 1);
    EXPECT_EQ(gallery.findChildren<Lens_Button*>().size(), 1);
}

TEST(ControlsGallery, GivesTheHapticsSinkBackWhenClosed)
{
    auto recording = kiplo::testing::recordHaptics();
    {
        // The inner scope destroys the gallery before the last check; without it the sink would
        // still be the gallery's.
        ControlsGallery gallery;
        EXPECT_NE(Haptics::sink(), recording);
    }
    EXPECT_EQ(Haptics::sink(), recording);
}
