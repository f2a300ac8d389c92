// The stand-in screen: what it shows, and that closing it does what the real screen does on
// closing, in order, once.
#include "PlaceholderScreen.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

#include "CallRecorder.h"
#include "PaintedWindow.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Every notification posted while it lives, by name.
struct Posted {
    std::vector<std::string> names;
    // The observer appends to names through this, so names is declared first: it exists before the
    // observer is added and is destroyed after the token. A copy of a Posted would not receive
    // anything, because the observer stays bound to the original.
    Cancellable token = NotificationCenter::defaultCenter().addObserver("", [this](const Notification& n) { names.push_back(n.name); });
};

// Each comparison adds 0 or 1 to the count. The loops include bottom() and right() because QRect
// gives the last row and column inside it: a rectangle 10 wide from x = 0 has right() == 9.
int brightPixels(const QImage& image, QRect rect)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += qGray(image.pixel(x, y)) > 160;
    return n;
}

} // namespace

TEST(PlaceholderScreen, ShowsItsNameAndAClosingButtonOnBlack)
{
    MainWindow window;
    window.setRootScreen(new QWidget);
    ASSERT_TRUE(showWindow(&window, QSize(844, 390)));
    PlaceholderScreen* screen = PlaceholderScreen::present(window.navigator(), "KiploSettingsViewHostController");
    waitForPaint();
    EXPECT_EQ(window.navigator().topScreen(), screen);
    EXPECT_EQ(screen->objectName(), "KiploSettingsViewHostController");
    EXPECT_EQ(screen->titleLabel()->text(), "KiploSettingsViewHostController");

    const QImage painted = paintedWindow(&window);
    // Centred in the 844 × 390 window: 200 pixels remain on either side, and y runs from 170 to
    // 220 around the middle at 195.
    const QRect centre(200, 170, 444, 50);
    EXPECT_GT(brightPixels(painted, centre), 100) << "the name in white across the middle";
    EXPECT_LT(meanColor(painted, QRect(10, 300, 800, 80)).luma(), 2) << "black elsewhere";
    const QRect button = screen->closeButton()->geometry();
    // The button keeps 12 pixels from the top and right edges. The extra 1 is there because
    // QRect's right edge is its last pixel, so the expected x is 831.
    EXPECT_EQ(button.topRight(), QPoint(844 - 12 - 1, 12));
    // Compared with an equal area 80 pixels to the left, so the check does not depend on the exact
    // colours of the button.
    EXPECT_GT(meanColor(painted, button).luma(), meanColor(painted, button.translated(-80, 0)).luma() + 10)
        << "the close button's round fill and cross";
}

TEST(PlaceholderScreen, ClosingPostsTheRealScreensNotificationsThenRunsItsActionOnce)
{
    MainWindow window;
    window.setRootScreen(new QWidget);
    ASSERT_TRUE(showWindow(&window, QSize(844, 390)));
    // Begins listening before the screen is presented, so nothing posted from then on is missed.
    Posted posted;
    CallRecorder order;
    QPointer<PlaceholderScreen> screen = PlaceholderScreen::present(
        window.navigator(), "KiploEditView_Photo", {"KiploEditView_Photo_DidDisappear", "Other_Note"}, [&] {
            // Records the number of presented screens at the moment the action runs. The 0
            // expected below shows that the navigator had already let go of the screen.
            order.note("closed, screens presented: " + std::to_string(window.navigator().presentedCount()));
        });
    auto observer = NotificationCenter::defaultCenter().addObserver("Other_Note", order.noting("note"));
    waitForPaint();

    click(&window, screen->closeButton()->geometry().center());
    EXPECT_EQ(order.calls(), (std::vector<std::string>{"note", "closed, screens presented: 0"}));
    EXPECT_EQ(posted.names, (std::vector<std::string>{"KiploEditView_Photo_DidDisappear", "Other_Note",
                                                      "KiploEditView_Photo_DidDisappear", "NavigatorScreenDidClose"}))
        << "its own notifications, then the navigator's for the same name, then its closing";
    // The screen is deleted later from the event loop, not during the click, so events have to run
    // before the pointer is checked.
    waitForPaint();
    EXPECT_TRUE(screen.isNull()) << "deleted once dismissed";

    // A second close (a double tap before the screen has gone) does nothing more.
    screen = PlaceholderScreen::present(window.navigator(), "Collage", {}, order.noting("again"));
    screen->closeScreen();
    // The closed screen still exists until events are processed, which is what makes a second
    // closeScreen() call possible here.
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(screen->isClosed());
    screen->closeScreen();
    EXPECT_EQ(order.count("again"), 1);
}

TEST(PlaceholderScreen, AWindowOfItsOwnClosesItself)
{
    // No navigator and no parent own this screen, so it has to delete itself on closing. The
    // QPointer turns null when that happens.
    QPointer<PlaceholderScreen> screen = new PlaceholderScreen("AiEdit_NavigateView");
    ASSERT_TRUE(showWindow(screen, QSize(400, 300)));
    int actions = 0;
    screen->setOnClose([&] { ++actions; });
    click(screen, screen->closeButton()->geometry().center());
    EXPECT_EQ(actions, 1);
    waitForPaint();
    EXPECT_TRUE(screen.isNull());
}
