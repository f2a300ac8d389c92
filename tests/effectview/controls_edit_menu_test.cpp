// The editors' menu of tiles: the grid's tile sizes, the red dot, the selection of a tile by a
// real click, and the content's turn with the device.
#include "effectview/controls/Kiplo_EditMenuView.h"
#include "platform/MotionProvider.h"

#include <gtest/gtest.h>

#include <numbers>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Puts eight tiles on a black 220 by 400 window and checks their frames, red dot, clicks and
// rotation against fixed numbers. The handlers made in SetUp append titles to the shared actions
// vector, which is how the click test sees that an action ran. Tests that read pixels or click
// show the window first. Orientation goes in through the shared MotionProvider and comes out as a
// rotation of each cell, read after the events are pumped.
class EditMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the menu exists, so it starts from an orientation whose expected angle is 0.
        MotionProvider::shared().setRestingOrientation(DeviceOrientation::landscapeLeft);
        window.setStyleSheet(QStringLiteral("background: black;"));
        menu = new Kiplo_EditMenuView(&window);
        menu->setGeometry(0, 0, 220, 400);
        const char* titles[] = {"Filter", "Cinema", "Effect", "Print", "Edit", "Frame", "Overlay", "Save"};
        for (const char* title : titles) {
            auto item = std::make_shared<Kiplo_EditMenuView_MenuItem>();
            item->title = title;
            item->icon = BundlePicture::symbol(QStringLiteral("sparkles"), 20);
            item->hasEffect = std::string(title) == "Effect";
            // Save, index 7, keeps an empty handler for the click test. The others borrow the
            // fixture through this, so they must not run after it is gone.
            if (std::string(title) != "Save")
                item->actionHandler = [this, t = std::string(title)] { actions.push_back(t); };
            menu->addMenuItem(item);
        }
    }

    QWidget window;
    Kiplo_EditMenuView* menu = nullptr;
    std::vector<std::string> actions;
};

} // namespace

TEST_F(EditMenu, EightTilesFillTwoColumnsOfFourRows)
{
    EXPECT_EQ(menu->collectionFrame(), QRectF(8, 22, 204, 360));
    EXPECT_EQ(menu->itemSize(), QSizeF(98, 82)) << "(204 − 8) / 2 by (360 − 24) / 4 − 2";
    EXPECT_EQ(menu->itemFrame(0), QRectF(0, 0, 98, 82));
    EXPECT_EQ(menu->itemFrame(1), QRectF(106, 0, 98, 82)) << "the second at the right edge";
    // Index 7 is column 1, row 3: x = 98 + 8 = 106 and y = 3 × (82 + 8) = 270.
    EXPECT_EQ(menu->itemFrame(7), QRectF(106, 270, 98, 82)) << "lines 8 apart";
    ASSERT_EQ(menu->menuItems().size(), 8u);
    Kiplo_EditMenuView_Cell* tile = menu->cell(0);
    // Centred on the tile: (98 − 88.2) / 2 = 4.9 and (82 − 88.2) / 2 = −3.1, so the square
    // overhangs by 3.1 above and below.
    EXPECT_EQ(tile->containerFrame(), QRectF(4.9, -3.1, 88.2, 88.2)) << "square, 0.9 of the tile's width";
    EXPECT_EQ(tile->imageFrame().size(), QSizeF(20, 20));
    EXPECT_EQ(tile->titleFrame().top(), tile->imageFrame().bottom() + 6);
}

TEST_F(EditMenu, OnlyTheTileWithAnEffectShowsItsDot)
{
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(menu->cell(i)->showsRedDot(), i == 2) << i;
    ASSERT_TRUE(showWindow(&window, QSize(220, 400)));
    const QImage shown = paintedWindow(&window);
    for (int i : {1, 2}) {
        Kiplo_EditMenuView_Cell* tile = menu->cell(i);
        // The dot's frame is in tile coordinates while the picture covers the window, hence the
        // translation. toAlignedRect rounds outward, so the next line trims a pixel per side to
        // keep blended edges out of the mean.
        const QRect dot = tile->redDotFrame().translated(tile->mapTo(&window, QPoint())).toAlignedRect();
        const auto colour = meanColor(shown, dot.adjusted(1, 1, -1, -1));
        EXPECT_EQ(colour.r > 180 && colour.g < 100, i == 2) << i;
    }
}

TEST_F(EditMenu, AClickedTileLogsItsTitleAndRunsItsAction)
{
    ASSERT_TRUE(showWindow(&window, QSize(220, 400)));
    LogCapture log;
    Kiplo_EditMenuView_Cell* cinema = menu->cell(1);
    click(&window, cinema->mapTo(&window, cinema->rect().center()));
    EXPECT_EQ(actions, std::vector<std::string>{"Cinema"});
    EXPECT_TRUE(log.contains("Selected menu item: Cinema"));
    Kiplo_EditMenuView_Cell* save = menu->cell(7);
    click(&window, save->mapTo(&window, save->rect().center()));
    EXPECT_TRUE(log.contains("Selected menu item: Save")) << "no action: only the line";
    EXPECT_EQ(actions.size(), 1u);
}

TEST_F(EditMenu, TheContentTurnsWithTheDeviceIn03Seconds)
{
    ASSERT_TRUE(showWindow(&window, QSize(220, 400)));
    const double pi = std::numbers::pi;
    struct Case {
        DeviceOrientation orientation;
        double angle;
    };
    // Where two neighbouring cases both expect 0, only the log lines show that the second one was
    // handled.
    const Case cases[] = {
        {DeviceOrientation::portrait, -pi / 2}, {DeviceOrientation::portraitUpsideDown, pi / 2},
        {DeviceOrientation::landscapeRight, -pi}, {DeviceOrientation::unknown, 0},
        {DeviceOrientation::landscapeLeft, 0},    {DeviceOrientation::faceUp, 0},
        {DeviceOrientation::faceDown, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.orientation));
        // A new capture per case, so lines from the previous orientation cannot satisfy the
        // checks.
        LogCapture log;
        MotionProvider::shared().setDeviceOrientation(c.orientation);
        pumpEvents();
        EXPECT_TRUE(log.contains("메뉴 : deviceOrientationDidChange"));
        EXPECT_TRUE(log.contains("메뉴 updateOrientation"));
        for (int i = 0; i < 8; ++i) {
            EXPECT_DOUBLE_EQ(menu->cell(i)->targetRotation(), c.angle);
            // Ends the animation at once, so the final angle can be read without waiting for it.
            menu->cell(i)->finishAnimations();
            EXPECT_DOUBLE_EQ(menu->cell(i)->rotation(), c.angle);
        }
    }
}

TEST_F(EditMenu, ReloadsOnce03SecondsAfterItIsMade)
{
    // Must precede the menu, whose delayed reload is then driven by advance: 0.29 s falls just
    // short of 0.3 s, the further 0.02 s just passes it.
    useManualScheduler();
    LogCapture log;
    Kiplo_EditMenuView fresh;
    advance(0.29);
    EXPECT_FALSE(log.contains("메뉴 : deviceOrientationDidChange"));
    advance(0.02);
    EXPECT_TRUE(log.contains("메뉴 : deviceOrientationDidChange"));
}
