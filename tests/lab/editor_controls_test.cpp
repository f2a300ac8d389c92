// The editor-controls window: one of each shared editor control, each report printed; and the
// rows it lists.
#include "effectview/controls/Kiplo_AdjustCommonSlider.h"
#include "effectview/controls/Kiplo_EditMenuView.h"
#include "lab/EditorControls.h"
#include "platform/MotionProvider.h"
#include "ui/controls/FilmRoll_ScrollView.h"
#include "ui/controls/PresetImagePreview.h"

#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

// Checks the editor controls first as text, through the row listing, and then as a live window.
// The window test sends mouse and wheel input to the window itself and reads the outcome from the
// captured log, so the capture has to exist before the input is sent.
TEST(EditorControls, ListsTheRowsOfTheRulersAndThePicker)
{
    const auto lines = editorControlRows();
    // Stops here on a wrong count, since the lines below are read by index.
    ASSERT_EQ(lines.size(), 6u);
    // With a start position of 0, rfind can match only at the beginning, so a result of 0 means
    // "starts with".
    EXPECT_EQ(lines[0].rfind("rows ruler: 0.0, 0.05, 0.1, 0.15, ", 0), 0u) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(", 0.95, 1.0"));
    EXPECT_EQ(lines[1], "rows speed: 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0");
    EXPECT_NE(lines[2].find("rows cinematic: -1.0, -0.9, "), std::string::npos);
    // Tenths added up in binary need not land exactly on zero, so the middle row must read 0.0,
    // not -0.0 or a tiny remainder.
    EXPECT_NE(lines[2].find(", -0.1, 0.0, 0.1, "), std::string::npos);
    EXPECT_EQ(lines[3].rfind("rows tone: 1.0, 0.9, ", 0), 0u);
    EXPECT_EQ(lines[4].rfind("rows adjustment: 1.0, 0.95, ", 0), 0u);
    EXPECT_NE(lines[4].find(", 0.05, 0.0, -0.05, "), std::string::npos);
    EXPECT_EQ(lines[5].rfind("rows picker: 0.0, 0.05, 0.1, ", 0), 0u);
    EXPECT_TRUE(lines[5].ends_with(", 1.0"));
}

TEST(EditorControls, ShowsEachControlAndPrintsTheirReports)
{
    MotionProvider::shared().setRestingOrientation(DeviceOrientation::landscapeLeft);
    LogCapture log;
    EditorControlsWindow window;
    ASSERT_TRUE(showWindow(&window, QSize(1180, 780)));
    // Asserted, not expected, because several of these pointers are dereferenced below.
    ASSERT_TRUE(window.menu() && window.ruler() && window.tone() && window.adjustment() && window.speed()
                && window.cinematic() && window.dial() && window.picker() && window.gaugeCell() && window.preview()
                && window.opacity() && window.slider() && window.focus() && window.recipeList());
    EXPECT_EQ(window.menu()->menuItems().size(), 8u);
    EXPECT_TRUE(window.menu()->cell(2)->showsRedDot());
    EXPECT_EQ(window.dial()->sliderValues().size(), 21u);

    Kiplo_EditMenuView_Cell* tile = window.menu()->cell(0);
    // The click goes to the window, so the centre of the cell is converted from the cell's
    // coordinates to the window's.
    click(&window, tile->mapTo(&window, tile->rect().center()));
    EXPECT_TRUE(log.contains("report menu Filter"));

    const QRect dial = window.dial()->geometry();
    // A delta of 120 is one notch of an ordinary mouse wheel; a single notch must be reported as
    // 0.05.
    wheel(&window, dial.center() + QPoint(0, 15), QPoint(0, -120));
    EXPECT_TRUE(log.contains("report dial 0.05"));

    const QRect preview = window.preview()->geometry();
    drag(&window, preview.center(), preview.center() + QPoint(-60, 0));
    EXPECT_TRUE(log.contains("report ratio"));
}
