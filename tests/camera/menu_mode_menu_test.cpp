// The mode menu as a person uses it: the album button lays the six tiles over the preview, the
// close button fades them out; each tile pauses the camera and opens its screen, and closing that
// screen brings the live camera back with the panel still up. The collage maker's callbacks, and
// a camera that always ends running: when a screen cannot be opened, and when a screen closes
// before the queued stop has run.
#include "camera/ViewController.h"

#include "ai/screens/hub/AiEdit_NavigateView.h"

#include "camera/menu/ModeMenu.h"
#include "camera/menu/ModeMenuGeometry.h"
#include "camera/menu/ModeMenuTile.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "camera/session/PendingStops.h"
#include "camera/shutter/Shutter.h"
#include "collage/grid/CollageView.h"
#include "depth/editor/PhotoDepthEditorSidePanel.h"
#include "depth/editor/PhotoDepthEditorView.h"
#include "editor/photo/VRX_UI.h"
#include "editor/pickers/VideoEditor_VideoSelector_New.h"
#include "editor/video/VRX_Video.h"
#include "gallery/grid/GalleryView.h"
#include "gpu/ImageView.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/controls/ShareSheet.h"
#include "PlaceholderScreen.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewUtils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraScreenTest;
using kiplo::camera::testing::GlobalQueueHold;
using namespace kiplo::testing;

namespace {

// In the case tables below, closing the photo, video, gallery, collage and depth screens is
// announced under this one name, while the AI hub has a name of its own.
constexpr const char* kEditorClosed = "KiploEditView_Photo_DidDisappear";
constexpr const char* kAiClosed = "AiEdit_NavigateView_DidDisappear";

// Counts one notification while it lives.
struct NotificationCount {
    // The observer holds this object's address, so a counter has to stay where it was built. The
    // member order matters too: count is set before the observer exists, and token, declared last,
    // is destroyed first.
    explicit NotificationCount(const char* name)
        : token(NotificationCenter::defaultCenter().addObserver(name, [this](const Notification&) { ++count; }))
    {
    }
    int count = 0;
    Cancellable token;
};

// Takes direct children in the order of Qt's child list, which is the order of creation unless a
// widget is raised or lowered. The tests rely on that order: index i here is entry i of
// menu::kModeTiles.
std::vector<menu::ModeMenuTile*> tilesOf(QWidget* panel)
{
    std::vector<menu::ModeMenuTile*> tiles;
    for (QObject* child : panel->children())
        if (auto* tile = qobject_cast<menu::ModeMenuTile*>(child))
            tiles.push_back(tile);
    return tiles;
}

// The cast is unchecked, so among the panel's children the object name "separator" must be given
// to widgets and nothing else.
std::vector<QWidget*> separatorsOf(QWidget* panel)
{
    std::vector<QWidget*> lines;
    for (QObject* child : panel->children())
        if (child->objectName() == "separator")
            lines.push_back(static_cast<QWidget*>(child));
    return lines;
}

QAbstractButton* closeButtonOf(QWidget* panel) { return panel->findChild<QAbstractButton*>("closeButton", Qt::FindDirectChildrenOnly); }

// The screen shown on the synthetic camera, its camera running.
class ModeMenuTest : public CameraScreenTest {
protected:
    // The two waits matter to the tests that follow: they compare camera objects that must already
    // run, and they measure how much of the picture shows through the panel, which needs a first
    // image in the preview. A failed ASSERT here keeps the test body from running, but TearDown
    // still runs.
    void SetUp() override
    {
        show();
        runMainQueue();
        advance(0.5);
        ASSERT_TRUE(screen().videoCamera);
        ASSERT_TRUE(pumpUntil([&] { return screen().videoCamera->isRunning(); }));
        ASSERT_TRUE(pumpUntil([&] { return !screen().filterView->displayedImage().isNull(); }));
    }
    void TearDown() override
    {
        // Asks for the instance instead of calling screen(), because one test deletes the camera
        // screen itself, and SetUp may have failed before there was a camera.
        if (ViewController* s = ViewController::instance(); s && s->videoCamera)
            s->videoCamera->stop();
    }
    // The result is in window coordinates because the clicks are sent to the window at a point,
    // not to the view itself.
    QPoint centreOf(QWidget* view) { return view->mapTo(&window(), view->rect().center()); }
    void tapAlbumButton() { click(&window(), centreOf(screen().outlets().albumButton)); }
    // An ASSERT leaves just the function it stands in, so after a failure here the calling test
    // goes on with its next line.
    void tapTile(int index)
    {
        ASSERT_TRUE(screen().parts().modeMenu.popUpMenuView);
        const auto tiles = tilesOf(screen().parts().modeMenu.popUpMenuView);
        ASSERT_EQ(tiles.size(), 6u);
        click(&window(), centreOf(tiles[std::size_t(index)]));
    }
    // The camera once a resume's reset (if any) has started it. The clock moves on meanwhile: a
    // resume that waited for a stop under way resets later, and the reset starts 0.1 s after.
    bool cameraEndsRunning()
    {
        // Reads videoCamera afresh on each round, because a reset puts another camera object
        // there; a pointer taken before the loop would go on watching the stopped one. With 0.05 s
        // a round, two rounds cover the 0.1 s start delay.
        return pumpUntil([&] {
            advance(0.05);
            return screen().videoCamera && screen().videoCamera->isRunning();
        });
    }
};

TEST(ModeMenuGeometryTest, TheGridIsCentredAndTheSeparatorsLieInTheGaps)
{
    struct Case {
        QSizeF panel;
        QPointF firstTile;
        QPointF close;
    };
    // The 400 × 300 panel, and the camera area of the 844 × 390 layout.
    for (const Case& c : {Case{{400, 300}, {26, 40}, {348, 248}}, Case{{488, 366}, {70, 73}, {436, 314}}}) {
        SCOPED_TRACE(c.panel.width());
        // Three tiles of 100 with gaps of 24 make a grid 348 wide, and two rows with a gap of 20
        // make it 220 high. In 400 × 300 that leaves (400 - 348) / 2 = 26 and (300 - 220) / 2 =
        // 40; in 488 × 366 it leaves 70 and 73. The close button keeps 16 from the right and
        // bottom edges: 400 - 36 - 16 = 348.
        const menu::ModeMenuGeometry g = menu::modeMenuGeometry(c.panel);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(g.tiles[std::size_t(i)], QRectF(c.firstTile + QPointF(124 * (i % 3), 120 * (i / 3)), QSizeF(100, 100))) << i;
        EXPECT_EQ(g.closeButton, QRectF(c.close, QSizeF(36, 36)));
    }
    const menu::ModeMenuGeometry g = menu::modeMenuGeometry({400, 300});
    // Each line runs along the middle of its gap: 26 + 100 + 12 = 138, one tile step of 124
    // further is 262, and 40 + 100 + 10 = 150 for the horizontal one. They overrun the panel, by
    // 20 above and below and by 34 at either side, so 300 + 2 × 20 = 340 and 400 + 2 × 34 = 468.
    EXPECT_EQ(g.verticalSeparators[0], QRectF(138, -20, 0.5, 340));
    EXPECT_EQ(g.verticalSeparators[1], QRectF(262, -20, 0.5, 340));
    EXPECT_EQ(g.horizontalSeparator, QRectF(-34, 150, 468, 0.5));
    EXPECT_EQ(menu::kIconFrame, QRectF(35, 23, 30, 30));
    EXPECT_EQ(menu::kTitleFrame, QRectF(0, 68, 100, 20));
}

TEST_F(ModeMenuTest, TheAlbumButtonLaysOneFreshPanelOverThePreviewAndCloseFadesItOut)
{
    // Taken before the panel is up, as the measure of how bright the picture is that later lies
    // under it.
    const QImage before = paintedWindow(&window());
    tapAlbumButton();
    tapAlbumButton(); // a second tap while it is up
    QWidget* panel = screen().parts().modeMenu.popUpMenuView;
    ASSERT_TRUE(panel);
    EXPECT_EQ(screen().findChildren<QWidget*>("popUpMenuView", Qt::FindDirectChildrenOnly).size(), 1u);
    EXPECT_EQ(panel->geometry(), screen().outlets().menuView->geometry());
    EXPECT_EQ(panel->size(), QSize(488, 366));

    const auto tiles = tilesOf(panel);
    ASSERT_EQ(tiles.size(), 6u);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(i);
        // Column is i % 3 and row is i / 3: tile 4 is in column 1 of row 1, at 70 + 124 = 194 and
        // 73 + 120 = 193.
        EXPECT_EQ(tiles[i]->geometry(), QRect(70 + 124 * int(i % 3), 73 + 120 * int(i / 3), 100, 100));
        EXPECT_EQ(tiles[i]->titleLabel()->text(), QString::fromLatin1(menu::kModeTiles[i].title));
        EXPECT_EQ(tiles[i]->icon()->symbol(), QString::fromLatin1(menu::kModeTiles[i].symbol));
        EXPECT_TRUE(tiles[i]->icon()->hasImage());
        EXPECT_EQ(tiles[i]->icon()->geometry(), QRect(35, 23, 30, 30));
        EXPECT_EQ(tiles[i]->titleLabel()->geometry(), QRect(0, 68, 100, 20));
        EXPECT_EQ(tiles[i]->titleLabel()->font().pixelSize(), 12);
    }
    EXPECT_EQ(separatorsOf(panel).size(), 3u);
    QAbstractButton* close = closeButtonOf(panel);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->geometry(), QRect(436, 314, 36, 36));
    // Qt stacks later siblings above earlier ones, so being last keeps the button above the tiles
    // both when painting and when a click is delivered.
    EXPECT_EQ(panel->children().back(), close) << "the close button comes last";

    // Painted: the camera area under black at 0.9 (a tenth of the picture shows through), the
    // icons and titles white on it.
    const QImage shown = paintedWindow(&window());
    // This is the panel's place in its parent, yet it is used to address pixels of the window's
    // picture. That holds while the camera screen starts at the window's origin and the picture
    // has one pixel per unit.
    const QRect area = panel->geometry();
    // The square ends before x = 60 and y = 60 of the panel, clear of the first tile at (70, 73),
    // so nothing but the black layer covers the picture there.
    const QRect corner = QRect(10, 10, 50, 50).translated(area.topLeft());
    const double underneath = meanColor(before, corner).luma();
    // The next two checks are fractions of this brightness; over a nearly black picture they would
    // say nothing about the layer's opacity.
    ASSERT_GT(underneath, 40);
    // A tenth should remain, with room for the moving picture: where the preview measured 100,
    // about 10 is expected and anything between 4 and 20 passes.
    EXPECT_GT(meanColor(shown, corner).luma(), 0.04 * underneath);
    EXPECT_LT(meanColor(shown, corner).luma(), 0.2 * underneath);
    // The separators: white at 0.3 over the panel in their middle third, fading out to their ends.
    const auto luma = [&](QPoint inPanel) { return qGray(shown.pixel(inPanel + area.topLeft())); };
    // White blended at 0.3 over the brightness next to the line: beside 20 it gives 20 + 0.3 × 235
    // = 90.5.
    const auto line = [](int beside) { return beside + 0.3 * (255 - beside); };
    // The live picture under the panel may hold an edge across the line: the line lies between
    // white at 0.3 over its darker side and over its brighter side.
    const auto expectLine = [&](QPoint at, QPoint sideA, QPoint sideB, const char* what) {
        // The sides are sampled three or four pixels away, near enough to share the background and
        // far enough to miss the line itself.
        const int a = luma(sideA), b = luma(sideB);
        EXPECT_GE(luma(at), line(std::min(a, b)) - 8) << what;
        EXPECT_LE(luma(at), line(std::max(a, b)) + 8) << what;
    };
    // The points follow from the 488 × 366 layout: 70 + 100 + 12 = 182 and 182 + 124 = 306 for the
    // vertical lines, 73 + 100 + 10 = 183 for the horizontal one, and x = 244 is half the width. A
    // vertical line runs from -20 to 386, so its middle third is about 115 to 251, which holds
    // both 143 and 250.
    expectLine({182, 143}, {179, 143}, {185, 143}, "vertical, a third down");
    expectLine({306, 250}, {309, 250}, {303, 250}, "the second, two thirds down");
    expectLine({244, 183}, {244, 179}, {244, 187}, "horizontal, in the middle");
    // At full strength the line would add 0.3 × (255 - beside), some 70 levels over a background
    // of 20. Allowing less than 12 shows that it has nearly vanished here.
    EXPECT_LT(luma({182, 16}), luma({179, 16}) + 12) << "faded out at the top end";
    // The close button's cross in white at 0.8.
    int brightest = 0;
    // The brightest pixel is sought, not a mean, because thin strokes cover little of the button's
    // square and a mean would mostly measure the black around them.
    const QRect closeArea = QRect(436, 314, 36, 36).translated(area.topLeft());
    for (int y = closeArea.top(); y <= closeArea.bottom(); ++y)
        for (int x = closeArea.left(); x <= closeArea.right(); ++x)
            brightest = std::max(brightest, qGray(shown.pixel(x, y)));
    EXPECT_NEAR(brightest, 0.8 * 255, 18);
    const QRect icon(tiles[0]->mapTo(&window(), QPoint(35, 23)), QSize(30, 30));
    const QRect title(tiles[0]->mapTo(&window(), QPoint(0, 68)), QSize(100, 20));
    // This patch is inside the tile but left of and above the icon, which starts at (35, 23), and
    // well above the title at y = 68, so it gives the tile's bare background. The title needs a
    // smaller margin than the icon because its letters fill less of their frame.
    const QRect gap(tiles[0]->mapTo(&window(), QPoint(2, 2)), QSize(20, 15));
    EXPECT_GT(meanColor(shown, icon).luma(), meanColor(shown, gap).luma() + 40);
    EXPECT_GT(meanColor(shown, title).luma(), meanColor(shown, gap).luma() + 10);

    click(&window(), centreOf(close));
    EXPECT_EQ(screen().parts().modeMenu.popUpMenuView, panel) << "fading";
    // popUpMenuView keeps pointing at the fading panel until the fade is over, so a tap in between
    // has to find the menu still present and add nothing.
    tapAlbumButton();
    EXPECT_EQ(screen().parts().modeMenu.popUpMenuView, panel) << "no second panel while the first fades";
    // A QPointer turns null when its widget is destroyed. It shows that the panel is really
    // deleted after the fade, where a cleared popUpMenuView alone could hide a leak.
    QPointer<QWidget> gone(panel);
    // The fade takes 0.25 s of the test's clock. Half of that should leave the alpha near 0.5, and
    // the wide bounds leave the easing curve open; the second 0.125 s finishes it.
    advance(0.125);
    EXPECT_GT(alpha(panel), 0.3);
    EXPECT_LT(alpha(panel), 0.7);
    advance(0.125);
    EXPECT_EQ(screen().parts().modeMenu.popUpMenuView, nullptr);
    EXPECT_TRUE(gone.isNull());
    const QImage closed = paintedWindow(&window());
    EXPECT_GT(meanColor(closed, area).luma(), meanColor(shown, area).luma() + 20) << "the preview shows again";

    tapAlbumButton();
    QWidget* again = screen().parts().modeMenu.popUpMenuView;
    ASSERT_TRUE(again);
    EXPECT_EQ(tilesOf(again).size(), 6u);
    EXPECT_EQ(separatorsOf(again).size(), 3u);
    EXPECT_EQ(again->findChildren<QAbstractButton*>("closeButton").size(), 1u);
    // The new panel must start fully opaque and carry nothing over from the fade of the old one.
    EXPECT_EQ(alpha(again), 1.0);
}

// In a landscape and a portrait window every tile shows whole and apart from the close button,
// inside the window, and opens its screen when clicked; the panel follows the window to the
// other shape while it is up.
TEST_F(ModeMenuTest, InALandscapeAndAPortraitWindowTheCloseButtonCoversNoTile)
{
    std::vector<std::string> opened;
    menu::ScreenPresenters& p = screen().parts().modeMenu.presenters;
    p.depthEditor = [&] {
        opened.push_back("PhotoDepthEditorView");
        return PlaceholderScreen::present(window().navigator(), "PhotoDepthEditorView", {kEditorClosed});
    };
    // Reads the panel and its children anew on each call, because the window has changed shape in
    // between. All frames are mapped to the window, so that the panel, its tiles, the cross and
    // the painted pixels share one coordinate system.
    const auto check = [&](const char* shape) {
        SCOPED_TRACE(shape);
        QWidget* panel = screen().parts().modeMenu.popUpMenuView;
        ASSERT_TRUE(panel);
        const QRect window = this->window().rect();
        const QRect frame(panel->mapTo(&this->window(), QPoint(0, 0)), panel->size());
        EXPECT_TRUE(window.contains(frame));
        QAbstractButton* close = closeButtonOf(panel);
        ASSERT_TRUE(close);
        const QRect cross(close->mapTo(&this->window(), QPoint(0, 0)), close->size());
        EXPECT_TRUE(frame.contains(cross));
        const QImage shown = paintedWindow(&this->window());
        const auto tiles = tilesOf(panel);
        ASSERT_EQ(tiles.size(), 6u);
        for (menu::ModeMenuTile* tile : tiles) {
            SCOPED_TRACE(tile->titleLabel()->text().toStdString());
            const QRect at(tile->mapTo(&this->window(), QPoint(0, 0)), tile->size());
            EXPECT_TRUE(frame.contains(at)) << "whole on the panel";
            EXPECT_FALSE(at.intersects(cross)) << "the close button lies on the tile";
            // Its title painted in white on the panel's black.
            const QRect title(tile->titleLabel()->mapTo(&this->window(), QPoint(0, 0)), tile->titleLabel()->size());
            int brightest = 0;
            for (int y = title.top(); y <= title.bottom(); ++y)
                for (int x = title.left(); x <= title.right(); ++x)
                    brightest = std::max(brightest, qGray(shown.pixel(x, y)));
            EXPECT_GT(brightest, 200) << "the title";
        }
        // The cross painted in its own place.
        int brightest = 0;
        for (int y = cross.top(); y <= cross.bottom(); ++y)
            for (int x = cross.left(); x <= cross.right(); ++x)
                brightest = std::max(brightest, qGray(shown.pixel(x, y)));
        EXPECT_NEAR(brightest, 0.8 * 255, 18) << "the cross";
    };

    // The window is made portrait before the menu opens, so the first check covers a panel built
    // in this shape; the later ones cover a panel that is resized while up.
    ASSERT_TRUE(showWindow(&window(), QSize(390, 844)));
    tapAlbumButton();
    check("390 x 844");
    // FOCUS, the tile the close button covered, opens its screen from a click.
    tapTile(5);
    EXPECT_EQ(opened, std::vector<std::string>{"PhotoDepthEditorView"});
    auto* shownScreen = qobject_cast<PlaceholderScreen*>(window().navigator().topScreen());
    ASSERT_TRUE(shownScreen);
    click(&window(), shownScreen->closeButton()->mapTo(&window(), shownScreen->closeButton()->rect().center()));
    EXPECT_TRUE(cameraEndsRunning());

    // Turned to landscape and back with the panel up: it follows each time.
    window().resize(844, 390);
    pumpEvents();
    check("844 x 390, resized");
    EXPECT_EQ(screen().parts().modeMenu.popUpMenuView->geometry(), screen().outlets().menuView->geometry());
    window().resize(390, 844);
    pumpEvents();
    check("390 x 844, resized");
}

TEST_F(ModeMenuTest, WithoutTheMenuAreaTheAlbumButtonDoesNothingAndAMissingSymbolLeavesATileWithoutIcon)
{
    // The outlet is taken away for one direct call and put back right after. The check between is
    // an EXPECT, which does not leave the test, so the outlet is restored even when it fails.
    QWidget* area = std::exchange(screen().parts().outlets.menuView, nullptr);
    screen().parts().modeMenu.touch_albumButton();
    EXPECT_EQ(screen().parts().modeMenu.popUpMenuView, nullptr);
    screen().parts().outlets.menuView = area;

    ModeMenu& menu = screen().parts().modeMenu;
    std::unique_ptr<QWidget> tile(
        menu.makeModeMenuItem("PHOTO", "no.such.symbol", [&menu] { menu.editPhotoButtonTapped(); }, QRectF(10, 20, 100, 100)));
    auto* t = qobject_cast<menu::ModeMenuTile*>(tile.get());
    ASSERT_TRUE(t);
    EXPECT_EQ(tile->geometry(), QRect(10, 20, 100, 100));
    EXPECT_FALSE(t->icon()->hasImage());
    EXPECT_EQ(t->titleLabel()->text(), "PHOTO");
}

// One row of a tile table. The index counts in the order of tilesOf, and name is compared with the
// name under which the navigator holds the top screen.
struct TileCase {
    int index;
    const char* name;          // the screen the fake presents
    bool blocksVolumeShutter;  // VIDEO and AI only
    const char* notification;  // what its closing posts
};

TEST_F(ModeMenuTest, EachTileStopsTheCameraOpensItsScreenAndItsClosingBringsTheCameraBack)
{
    const TileCase cases[] = {
        {0, "KiploEditView_Photo", false, kEditorClosed}, {1, "VRX_Video", true, kEditorClosed},
        {2, "GalleryView", false, kEditorClosed},         {3, "CollageView", false, kEditorClosed},
        {4, "AiEdit_NavigateView", true, kAiClosed},      {5, "PhotoDepthEditorView", false, kEditorClosed},
    };
    std::vector<std::string> opened;
    Navigator& navigator = window().navigator();
    // Stand-ins for every screen, closing as the real ones do.
    const auto fake = [&](const char* name, std::vector<std::string> notifications, std::function<void()> onClose = {}) {
        // The record is kept apart from the navigator, so a tile that opened its screen twice, or
        // opened a wrong one as well, would show up in the list.
        opened.push_back(name);
        return PlaceholderScreen::present(navigator, name, std::move(notifications), std::move(onClose));
    };
    menu::ScreenPresenters& p = screen().parts().modeMenu.presenters;
    p.photoEditor = [&] { return fake("KiploEditView_Photo", {}); }; // the navigator's dismissal posts
    p.videoEditor = [&] { return fake("VRX_Video", {kEditorClosed}); };
    p.gallery = [&](const std::function<void()>& pause) {
        pause();
        return fake("GalleryView", {kEditorClosed});
    };
    p.collage = [&](menu::CollageRequest request) {
        EXPECT_EQ(request.selectedType, CollageType::basic);
        return fake("CollageView", {}, request.onClose);
    };
    p.aiEditHub = [&] { return fake("AiEdit_NavigateView", {}); }; // the navigator's dismissal posts
    p.depthEditor = [&] { return fake("PhotoDepthEditorView", {kEditorClosed}); };

    tapAlbumButton();
    QWidget* panel = screen().parts().modeMenu.popUpMenuView;
    for (const TileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The camera from before the tap is kept because the stop must be watched on this object,
        // and because the reset is recognised by videoCamera no longer being the same one.
        const auto camera = screen().videoCamera;
        ASSERT_TRUE(camera && camera->isRunning());
        // Cleared on each round so that the true expected after VIDEO cannot carry over into the
        // gallery's row, which expects false.
        screen().parts().session.volumeShutterBlock = false;
        opened.clear();
        // A new counter for each row starts at zero and is registered before the tap, so a
        // notification posted too early would be counted as well.
        NotificationCount closed(c.notification);

        tapTile(c.index);
        ASSERT_EQ(opened, std::vector<std::string>{c.name});
        EXPECT_EQ(navigator.nameOf(navigator.topScreen()), c.name);
        EXPECT_EQ(screen().parts().session.volumeShutterBlock, c.blocksVolumeShutter);
        // The stop is queued to a worker and has not necessarily run when the tap returns, so it
        // is waited for. It must be complete before the screen closes; otherwise closing would
        // call the stop off and there would be no reset to check below.
        EXPECT_TRUE(pumpUntil([&] { return !camera->isRunning(); })) << "the session stopped";
        EXPECT_EQ(screen().parts().modeMenu.popUpMenuView, panel) << "the panel stays";

        auto* shown = qobject_cast<PlaceholderScreen*>(navigator.topScreen());
        ASSERT_TRUE(shown);
        click(&window(), shown->closeButton()->mapTo(&window(), shown->closeButton()->rect().center()));
        EXPECT_EQ(closed.count, 1);
        EXPECT_EQ(navigator.presentedCount(), 0);
        EXPECT_TRUE(cameraEndsRunning());
        EXPECT_NE(screen().videoCamera, camera) << "reset, since it had stopped";
        EXPECT_EQ(screen().parts().modeMenu.popUpMenuView, panel);
        EXPECT_EQ(alpha(panel), 1.0);
    }
}

// Works on the callbacks directly: the fake presenter keeps a copy of each request, so onClose can
// be called after the camera screen that made it is gone.
TEST_F(ModeMenuTest, TheCollageMakerIsDismissedByItsOpenerOnlyWhileTheCameraScreenLives)
{
    std::vector<menu::CollageRequest> requests;
    std::vector<QPointer<QWidget>> shown;
    screen().parts().modeMenu.presenters.collage = [&](menu::CollageRequest request) {
        requests.push_back(request);
        auto* collage = new QWidget;
        window().navigator().present(collage, "CollageView");
        // Held as a QPointer because dismissal may delete the widget; the later question to the
        // navigator then gets null instead of a dangling pointer.
        shown.push_back(collage);
        return collage;
    };
    NotificationCount closed(kEditorClosed);
    screen().parts().modeMenu.collageButtonTapped();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_TRUE(requests[0].onClose && requests[0].onShareImage);
    requests[0].onClose();
    EXPECT_FALSE(window().navigator().isPresented(shown[0]));
    EXPECT_EQ(closed.count, 1);

    screen().parts().modeMenu.collageButtonTapped();
    ASSERT_EQ(requests.size(), 2u);
    // Stopped by hand because the screen is about to be deleted, after which TearDown finds no
    // instance through which to stop it.
    screen().videoCamera->stop();
    // From here on screen() must not be used; the window and its navigator live on, with the
    // second collage still presented.
    delete &screen();
    requests[1].onClose();
    EXPECT_EQ(closed.count, 1) << "the camera screen is gone: nothing";
    EXPECT_TRUE(window().navigator().isPresented(shown[1]));
}

// Looks among the application's visible top-level widgets, since a share sheet is a window of its
// own and not a child of the camera screen.
std::vector<ShareSheet*> shareSheets()
{
    std::vector<ShareSheet*> sheets;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* sheet = qobject_cast<ShareSheet*>(w); sheet && sheet->isVisible())
            sheets.push_back(sheet);
    return sheets;
}

TEST_F(ModeMenuTest, ACollageIsSharedOverTheTopScreenAndDroppedWithoutOne)
{
    // The test writes no file at this path; it looks only at what the sheet was given to share.
    const QString file = homeDir() + "/collage.jpg";
    menu::shareCollage(file);
    auto sheets = shareSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->item().kind(), ShareItem::Kind::file);
    EXPECT_EQ(sheets[0]->item().path(), file);
    delete sheets[0];
    // The same file given as a URL string must arrive as the plain path, with the scheme removed.
    // The first sheet was deleted before this, so a count of one means a new sheet.
    menu::shareCollage(QUrl::fromLocalFile(file).toString());
    sheets = shareSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->item().path(), file) << "a file URL";
    delete sheets[0];

    // A newer main window without a root screen: nothing on top.
    {
        MainWindow bare;
        menu::shareCollage(file);
        EXPECT_TRUE(shareSheets().empty());
    }
}

TEST_F(ModeMenuTest, AScreenThatCannotOpenResumesTheCameraAtOnce)
{
    // A null return is how a presenter reports that its screen did not open. No closing
    // notification will follow in that case, so the tile's handler has to resume the camera
    // itself.
    screen().parts().modeMenu.presenters.photoEditor = [] { return nullptr; };
    tapAlbumButton();
    const auto camera = screen().videoCamera;
    {
        // The stop waits behind busy workers, so the resume finds it not yet begun.
        GlobalQueueHold hold;
        tapTile(0);
        EXPECT_EQ(count("⚠️ [ViewController] editPhotoButtonTapped: the screen could not be opened; the camera resumes"), 1);
        EXPECT_FALSE(screen().parts().shutter.isPreviewEffectPaused);
    }
    // Here the wait is meant to run out: it returns false when the camera was not seen stopped
    // during the 400 ms after the workers were released. A passing run therefore takes the full
    // time.
    EXPECT_FALSE(pumpUntil([&] { return !camera->isRunning(); }, std::chrono::milliseconds(400))) << "the stop was called off";
    // The same object as before means no reset took place; a reset belongs to a camera that had
    // really stopped.
    EXPECT_EQ(screen().videoCamera, camera);
    EXPECT_TRUE(pumpUntil([&] { return !screen().filterView->displayedImage().isNull(); })) << "the preview is live again";
}

TEST_F(ModeMenuTest, TheAiHubWithoutAKeyWindowOpensNothingAndTheCameraResumesAtOnce)
{
    // An empty list leaves the application without a key window for the hub to open over. The call
    // returns the previous source of windows, which is put back at the end because the setting
    // reaches beyond this test.
    const auto windows = setApplicationWindowList([] { return std::vector<ApplicationWindow>{}; });
    tapAlbumButton();
    const auto camera = screen().videoCamera;
    NotificationCount closed(kAiClosed);
    {
        GlobalQueueHold hold;
        tapTile(4);
        EXPECT_EQ(count("⚠️ [ViewController] aiButtonTapped: the screen could not be opened; the camera resumes"), 1);
        EXPECT_EQ(window().navigator().presentedCount(), 0);
        EXPECT_FALSE(screen().parts().shutter.isPreviewEffectPaused);
    }
    EXPECT_FALSE(pumpUntil([&] { return !camera->isRunning(); }, std::chrono::milliseconds(400))) << "the stop was called off";
    EXPECT_EQ(screen().videoCamera, camera);
    // Nothing was opened, so nothing may be reported closed; the camera came back without the
    // notification.
    EXPECT_EQ(closed.count, 0);
    setApplicationWindowList(windows);
}

TEST_F(ModeMenuTest, AScreenClosedBeforeTheQueuedStopHasRunLeavesTheCameraRunning)
{
    const auto camera = screen().videoCamera;
    {
        // While the hold lives the workers are busy, so the pause is queued but cannot begin
        // before the screen closes. The closing brace releases them, and the stop then has to find
        // itself called off.
        GlobalQueueHold hold;
        screen().parts().session.pauseCamera();
        closeAScreenOverTheCamera();
    }
    EXPECT_FALSE(pumpUntil([&] { return !camera->isRunning(); }, std::chrono::milliseconds(400)));
    EXPECT_TRUE(screen().videoCamera && screen().videoCamera->isRunning());

    // A pause afterwards still stops it.
    screen().parts().session.pauseCamera();
    // Calling off affects the stops that were waiting at that moment and leaves no lasting state,
    // so this new pause goes through, and the next closing finds a camera that has stopped and
    // must be started again.
    EXPECT_TRUE(pumpUntil([&] { return !camera->isRunning(); }));
    closeAScreenOverTheCamera();
    EXPECT_TRUE(cameraEndsRunning());
}

TEST(PendingStopsTest, ASettleCallsOffWaitingStopsAndWaitsForOneUnderWay)
{
    // With the manual scheduler, main queue work waits for runMainQueue. That lets the test tell a
    // check called at once from one that was posted.
    auto scheduler = useManualScheduler();
    PendingStops stops;
    int checks = 0;
    const auto check = [&] { ++checks; };

    // Waiting: called off, the check at once.
    const auto waiting = stops.queue();
    // With no stop under way, settle calls the check before it returns. The ticket from queue is
    // now void, and begin answers false for it, which tells the worker to skip its stop.
    stops.settle(check);
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(stops.begin(waiting));

    // Under way: the check only after it has ended, on the main queue.
    const auto running = stops.queue();
    ASSERT_TRUE(stops.begin(running));
    stops.settle(check);
    // Running the queue while the stop is still under way shows that settle is waiting for end and
    // has not simply posted the check.
    runMainQueue();
    EXPECT_EQ(checks, 1);
    // Ending the stop posts the check without calling it, so the count stays at 1 until the main
    // queue runs. This keeps the check on the main queue even when end is called from a worker.
    stops.end();
    EXPECT_EQ(checks, 1);
    runMainQueue();
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(stops.running(), 0);

    // A stop queued after a settle is not called off by it.
    const auto later = stops.queue();
    EXPECT_TRUE(stops.begin(later));
    stops.end();
}

TEST_F(ModeMenuTest, TheDefaultTableOpensTheRealScreensAndTheStandIns)
{
    const TileCase cases[] = {
        {0, "KiploEditView_Photo", false, kEditorClosed},
        {1, "KiploEditView_Photo", true, kEditorClosed},
        {2, "GalleryView", false, kEditorClosed},
        {3, "CollageView", false, kEditorClosed},
        {4, "AiEdit_NavigateView", true, kAiClosed},
        {5, "PhotoDepthEditorView", false, kEditorClosed},
    };
    Navigator& navigator = window().navigator();
    // The photo editor opens over the key window only.
    const auto windows = setApplicationWindowList([this] { return std::vector<ApplicationWindow>{{true, &screen()}}; });
    tapAlbumButton();
    for (const TileCase& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationCount closed(c.notification);
        tapTile(c.index);
        // The photo editor asks for a photo at once: cancelled.
        if (auto* picker = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            picker->reject();
        // The video editor asks for a movie at once: cancelled.
        if (c.index == 1) {
            // Two presented screens are the video editor and the movie selector on top of it.
            // After the cancel the count must fall back to one before the editor can be examined
            // as the top screen.
            ASSERT_TRUE(pumpUntil([&] { return navigator.presentedCount() == 2; }));
            auto* movies = qobject_cast<VideoEditor_VideoSelector_New*>(navigator.topScreen());
            ASSERT_TRUE(movies);
            movies->didCancel();
            ASSERT_TRUE(pumpUntil([&] { return navigator.presentedCount() == 1; }));
        }
        ASSERT_TRUE(navigator.topScreen());
        EXPECT_EQ(navigator.nameOf(navigator.topScreen()), c.name);
        // Each closed through its own close.
        QWidget* top = navigator.topScreen();
        if (c.index == 3) {
            ASSERT_TRUE(qobject_cast<CollageView*>(top)) << "the real collage maker";
        }
        // The first four kinds are the presented widget itself, so a cast finds them; the photo
        // editor, the video editor and the hub are searched for inside the presented widget. If no
        // branch matches, nothing is closed and the counts below fail.
        if (auto* collage = qobject_cast<CollageView*>(top))
            click(&window(), collage->closeButton()->mapTo(&window(), collage->closeButton()->rect().center()));
        else if (auto* standIn = qobject_cast<PlaceholderScreen*>(top))
            standIn->closeScreen();
        else if (auto* gallery = qobject_cast<GalleryView*>(top))
            gallery->closeGallery();
        else if (auto* depth = qobject_cast<PhotoDepthEditorView*>(top))
            depth->sidePanel()->closeButton()->click();
        else if (auto* editor = top ? top->findChild<VRX_UI*>() : nullptr)
            editor->closeButton()->click();
        else if (auto* video = top ? top->findChild<VRX_Video*>() : nullptr)
            video->closeButton()->click();
        else if (auto* hub = top ? top->findChild<AiEdit_NavigateView*>() : nullptr)
            hub->headerButton()->click(); // on its tiles it closes the hub
        // Exactly one notification is required from each real close path, since either none or a
        // duplicate would upset the resume that hangs on it.
        EXPECT_EQ(closed.count, 1);
        EXPECT_EQ(navigator.presentedCount(), 0);
        EXPECT_TRUE(cameraEndsRunning());
    }
    setApplicationWindowList(windows);
}

} // namespace
