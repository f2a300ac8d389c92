// The older settings screen (its page column, the stored page, closing, the slide-in), its more
// page and the about screen, in shown windows on a manual clock.
#include "settings/legacy/SettingsViewController.h"

#include "PaintedWindow.h"
#include "ScreenTestSupport.h"
#include "TestSupport.h"
#include "platform/Bundle.h"
#include "platform/Desktop.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "settings/legacy/ListSettingItem.h"
#include "settings/legacy/SettingSubView.h"
#include "settings/legacy/Setting_more.h"
#include "settings_test_support.h"
#include "ui/theme/DinAlternateFonts.h"
#include "ui/util/ViewAlpha.h"

#include <QPlainTextEdit>
#include <QHBoxLayout>

#include <gtest/gtest.h>

using namespace kiplo;
namespace kt = kiplo::testing;

namespace {

// The class name comes with its namespace, and the part after the last colon is kept:
// "kiplo::Setting_more" gives "Setting_more". A name without a colon is kept whole, since
// lastIndexOf returns -1 and the cut starts at 0. With no page shown the result is "none".
QString shownClass(const SettingsViewController& screen)
{
    const SettingSubView* page = screen.shownPage();
    if (!page)
        return QStringLiteral("none");
    const QString name = QString::fromLatin1(page->metaObject()->className());
    return name.mid(name.lastIndexOf(':') + 1);
}

struct OlderScreen : ::testing::Test {
    void SetUp() override { kt::useManualScheduler(); }
    // The positions expected further down belong to this size of 844 × 390; another size would
    // change them.
    static void show(SettingsViewController& screen) { ASSERT_TRUE(kt::showWindow(&screen, QSize(844, 390))); }
};

} // namespace

TEST_F(OlderScreen, TheStoredIndexChoosesThePageAndIsWrittenBack)
{
    struct Case {
        std::optional<Value> stored;
        QString page;
        std::int64_t written;
    };
    // An absent key or text counts as 0, and that 0 is written back. A 7 matches none of the three
    // pages, so no page is shown and no cell is selected, but the 7 stays stored.
    const Case cases[] = {
        {std::nullopt, "Setting_Camera", 0},
        {Value(std::int64_t(2)), "Setting_more", 2},
        {Value(std::int64_t(7)), "none", 7},
        {Value(std::string("abc")), "Setting_Camera", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page.toStdString() + " " + std::to_string(c.written));
        if (c.stored)
            UserDefaults::standard().set("selectedSettingIndex", *c.stored);
        else
            UserDefaults::standard().removeObject("selectedSettingIndex");
        SettingsViewController screen;
        show(screen);
        // Called by hand because no navigator presents the screen here; the test relies on this
        // call to read the index and show the page.
        screen.viewWillAppear();
        EXPECT_EQ(shownClass(screen), c.page);
        EXPECT_EQ(UserDefaults::standard().object("selectedSettingIndex"), Value(c.written));
        int selected = 0;
        // Counts the selected cells instead of looking at one, so two selected at once would fail
        // as well.
        for (const SettingCollectionViewCell* cell : screen.cells())
            selected += cell->isSelected() ? 1 : 0;
        EXPECT_EQ(selected, c.page == "none" ? 0 : 1);
    }
}

TEST_F(OlderScreen, TheColumnShowsAndStoresAPageAndShowingAgainBuildsNothingNew)
{
    SettingsViewController screen;
    show(screen);
    screen.viewWillAppear();
    ASSERT_EQ(screen.cells().size(), 3u);
    const SettingCollectionViewCell* first = screen.cells()[0];
    EXPECT_TRUE(first->isSelected());
    EXPECT_TRUE(first->indicatorView->isVisibleTo(first));
    EXPECT_EQ(first->backgroundColor(), QColor::fromRgbF(0x17 / 255.0f, 0x17 / 255.0f, 0x17 / 255.0f, 0.2f));
    EXPECT_EQ(screen.cells()[1]->backgroundColor().alpha(), 0);
    EXPECT_EQ(first->imageView->picture(), BundlePicture::symbol("camera.fill"));
    // The column 50 × 200, 60 from the right and 46 below the middle; the aperture above it.
    EXPECT_EQ(screen.collectionView->geometry(), QRect(734, 141, 50, 200));
    // Ends at 131, which leaves 10 between it and the column.
    EXPECT_EQ(screen.apertureButton->geometry(), QRect(734, 81, 50, 50));
    // Starts 60 from the left and ends at 714, 20 before the column. It begins 30 from the top and
    // reaches the bottom edge.
    EXPECT_EQ(screen.detailView->geometry(), QRect(60, 30, 654, 360));
    // Centred in the 60 right of the column, with 15 on both sides, and at half the screen's
    // height.
    EXPECT_EQ(screen.closeButton->geometry(), QRect(799, 180, 30, 30));

    auto* camera = qobject_cast<Setting_Camera*>(screen.shownPage());
    ASSERT_NE(camera, nullptr);
    // A copy taken before the page is left, to compare with what the same page object holds after
    // it has been swapped out and shown again.
    const auto rows = camera->allOnOffSettingItems;
    kt::click(&screen, screen.cells()[1]->mapTo(&screen, screen.cells()[1]->rect().center()));
    EXPECT_EQ(shownClass(screen), "Settting_General");
    EXPECT_EQ(UserDefaults::standard().object("selectedSettingIndex"), Value(std::int64_t(1)));
    EXPECT_TRUE(screen.cells()[1]->isSelected());
    EXPECT_FALSE(screen.cells()[0]->isSelected());
    // Changes the index without touching the column, so the next viewWillAppear has to read it
    // anew and return to the first page.
    UserDefaults::standard().set("selectedSettingIndex", Value(std::int64_t(0)));
    // Starts after the first page was built, so a line from a row's creation would mean that the
    // rows were built a second time.
    kt::LogCapture log;
    screen.viewWillAppear();
    screen.viewWillAppear();
    EXPECT_TRUE(log.contains("showSettingDetail"));
    // Looks at direct children only, because the page has widgets of its own that must not be
    // counted.
    EXPECT_EQ(screen.detailView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1) << "one page at a time";
    EXPECT_EQ(camera->allOnOffSettingItems, rows) << "its rows built once";
    EXPECT_FALSE(log.contains("Setting_outputMode init"));
}

TEST_F(OlderScreen, ClosingDismissesTheScreenAndTheNavigatorTellsTheScreenBelow)
{
    MainWindow window;
    window.setRootScreen(new QWidget);
    ASSERT_TRUE(kt::showWindow(&window, QSize(MainWindow::landscapeWidth, MainWindow::landscapeHeight)));
    auto* screen = new SettingsViewController;
    window.navigator().present(screen);
    std::vector<std::int64_t> closings;
    const Cancellable heard = NotificationCenter::defaultCenter().addObserver(
        Navigator::screenDidCloseNotification, [&](const Notification& closed) {
            const Value* remaining = find(closed.userInfo, Navigator::remainingKey);
            // A missing or unreadable count becomes -1, which can't match the expected 0. The list
            // also shows that the notification came exactly once.
            closings.push_back(remaining ? remaining->toInt().value_or(-1) : -1);
        });
    // With the location setting on, the absence of a location request in the log says something;
    // with it off, none would be expected anyway.
    UserDefaults::standard().set("key_location", Value(true));
    kt::LogCapture log;
    kt::click(&window, screen->closeButton->mapTo(&window, screen->closeButton->rect().center()));
    // Gives the closing animation ample time to finish before the navigator's count is read.
    kt::advance(1.5);
    EXPECT_EQ(window.navigator().presentedCount(), 0);
    EXPECT_EQ(closings, std::vector<std::int64_t>{0});
    EXPECT_FALSE(log.contains("requestSingleLocationUpdate")) << "the camera resumes on the navigator's word";
}

TEST_F(OlderScreen, TheSlideInComesFrom200ToTheRightFadingInAndLeavesByItsWidth)
{
    QWidget container;
    container.resize(844, 390);
    auto* screen = new QWidget(&container);
    bool done = false;
    const QRect final(0, 0, 844, 390);
    auto in = std::make_shared<PresentationTransition>(&container, screen, final, [&](bool finished) { done = finished; });
    SlideInTransition presenting;
    EXPECT_EQ(presenting.transitionDuration(), 0.25);
    presenting.animateTransition(in);
    // The starting place and the zero alpha are set by the call itself, before any time passes, so
    // the screen doesn't flash at its final place.
    EXPECT_EQ(screen->geometry(), final.translated(200, 0));
    EXPECT_EQ(alpha(screen), 0);
    // Half of the 0.25 s. Only the range is checked, so the shape of the easing can change without
    // breaking the test.
    kt::advance(0.125);
    EXPECT_GT(screen->x(), 0);
    EXPECT_LT(screen->x(), 200);
    // Brings the total to 0.255 s, just past the duration, when the final frame is in place and
    // the completion has been called.
    kt::advance(0.13);
    EXPECT_EQ(screen->geometry(), final);
    EXPECT_EQ(alpha(screen), 1);
    EXPECT_TRUE(done);

    // Reset so that the check at the end speaks for the second transition and not the first.
    done = false;
    auto out = std::make_shared<PresentationTransition>(&container, screen, final, [&](bool finished) { done = finished; });
    // Passing false makes it the leaving direction. The screen starts at its full frame and moves
    // by the container's 844, not by the 200 it came in from, so it ends wholly outside.
    SlideInTransition dismissing(false);
    dismissing.animateTransition(out);
    EXPECT_EQ(screen->geometry(), final);
    kt::advance(0.26);
    EXPECT_EQ(screen->geometry(), final.translated(844, 0));
    EXPECT_TRUE(done);
}

TEST(MorePage, TwoRowsOfTwoEvenAtZeroSizeEachLeadingOut)
{
    kt::useManualScheduler();
    // Written before any page is made. The taps below open addresses put together from these
    // values, so the expected ones change with them.
    kt::writeConfiguration(R"({"store.webHost": "apps.example.com", "store.appId": "1234567890",
        "social.webHost": "social.example.com", "social.account": "kiplo.camera", "support.email": "help@example.com"})");
    // Never shown or given a size, so its two rows of two must come from construction and not from
    // a layout pass.
    Setting_more zero;
    EXPECT_EQ(zero.menuIcon(), BundlePicture::symbol("ellipsis.circle"));
    ASSERT_EQ(zero.rows().size(), 2u);
    EXPECT_EQ(zero.rows()[0]->count(), 2);
    EXPECT_EQ(zero.rows()[1]->count(), 2);

    Setting_more page;
    ASSERT_TRUE(kt::showWindow(&page, QSize(700, 390)));
    std::vector<QString> titles;
    for (const MoreOptionButton* b : page.buttons())
        titles.push_back(b->buttonText);
    EXPECT_EQ(titles, (std::vector<QString>{"App Review", "Instagram", "Feedback Email", "Tracking Permission"}));
    const MoreOptionButton* review = page.buttons()[0];
    EXPECT_EQ(review->height(), 50);
    EXPECT_EQ(review->width(), page.buttons()[1]->width()) << "each half the row";
    // The first button starts 60 in from the page's left edge.
    EXPECT_EQ(review->mapTo(&page, QPoint()).x(), 60);
    ASSERT_TRUE(dinAlternateBoldFont18());
    EXPECT_EQ(review->font(), *dinAlternateBoldFont18());

    struct Route {
        const char* title;
        QString opened; // its start
    };
    // Just the start of each address is compared, so anything added after it, such as further mail
    // text, does not matter here.
    for (const Route& r : {Route{"App Review", "https://apps.example.com/app/id1234567890?action=write-review"},
                           Route{"Instagram", "https://social.example.com/kiplo.camera/"},
                           Route{"Feedback Email", "mailto:help@example.com?subject=Feedback%20Kiplo"}}) {
        // The list of opened addresses is shared, so it is emptied for each button and the count
        // of 1 belongs to that tap alone.
        Desktop::clearOpenedUrls();
        MoreOptionButton* button = page.button(r.title);
        ASSERT_NE(button, nullptr) << r.title;
        kt::click(&page, button->mapTo(&page, button->rect().center()));
        // The tap may leave its work on the main queue, so the queue is run before the opened
        // addresses are counted.
        kt::runMainQueue();
        ASSERT_EQ(Desktop::openedUrls().size(), 1u) << r.title;
        EXPECT_TRUE(Desktop::openedUrls().front().startsWith(r.opened)) << Desktop::openedUrls().front().toStdString();
    }
    // This button is checked by its log line, because it asks for a permission and has no address
    // in the table above.
    kt::LogCapture log;
    MoreOptionButton* tracking = page.button("Tracking Permission");
    kt::click(&page, tracking->mapTo(&page, tracking->rect().center()));
    kt::runMainQueue();
    EXPECT_TRUE(log.contains("Tracking")) << "the answer's line";
}

TEST(About, AnEmptyTextInNn1050At14)
{
    AboutController about;
    // The text view is expected to start without any text, while its font is already set.
    EXPECT_TRUE(about.textView->toPlainText().isEmpty());
    EXPECT_EQ(about.textView->font(), Bundle::font("nn1050", 14));
    UpdateCheck check;
    check.appId = QStringLiteral("1234567890");
    EXPECT_EQ(check.appId, "1234567890");
}
