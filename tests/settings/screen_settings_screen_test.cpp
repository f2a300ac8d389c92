// The settings screen: presenting it, its pages and side column as painted, the tabs, and its
// closing (the navigator tells the screen below; the settings ask nothing of the camera).
#include "settings/screen/KiploSettingsView.h"

#include "PaintedWindow.h"
#include "TestSupport.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "settings/screen/SettingRows.h"
#include "settings/screen/SettingsPages.h"
#include "settings_test_support.h"
#include "simulation/simulator/CameraSimulator.h"

#include <QFontMetrics>
#include <QScrollArea>
#include <gtest/gtest.h>

using namespace kiplo;
namespace kt = kiplo::testing;

namespace {

// Looked for in the log to show that it is absent. It has to match the logged text exactly, since
// with any difference that check would pass whatever happened.
constexpr const char* kLocationRequest = "📍 [requestSingleLocationUpdate] Requesting location update";

// The main window at the camera's landscape size over a black root screen.
struct ShownWindow {
    explicit ShownWindow(QSize size = QSize(MainWindow::landscapeWidth, MainWindow::landscapeHeight))
    {
        window.setRootScreen(root);
        // Not black, so that the screen's own black shows.
        root->setStyleSheet("background: #803030;");
        // Kept in a member because a fatal ASSERT cannot be used in a constructor. Each test has
        // to check it before relying on the window.
        ok = kt::showWindow(&window, size);
    }
    MainWindow window;
    QWidget* root = new QWidget;
    bool ok = false;
};

// The centre of one widget in another's coordinates. The second must be an ancestor of the first,
// as mapTo() requires.
QPoint centreIn(QWidget* w, QWidget* in) { return w->mapTo(in, w->rect().center()); }

} // namespace

TEST(KiploSettingsScreenTest, NothingIsPresentedWithoutAWindow)
{
    // No main window exists in this test, so there is no navigator to present on. The call reports
    // that and leaves no half-built screen behind.
    EXPECT_FALSE(KiploSettingsViewHostController::present());
    EXPECT_EQ(KiploSettingsViewHostController::presented(), nullptr);
}

TEST(KiploSettingsScreenTest, FadesInOverTheTopScreenShowingTheCameraPageOnBlack)
{
    kt::useManualScheduler();
    ShownWindow shown;
    ASSERT_TRUE(shown.ok);
    ASSERT_TRUE(KiploSettingsViewHostController::present());
    KiploSettingsViewHostController* screen = KiploSettingsViewHostController::presented();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(shown.window.navigator().nameOf(screen), "KiploSettingsViewHostController");
    EXPECT_TRUE(screen->prefersHomeIndicatorAutoHidden());
    // No time has passed on the manual clock, so the fade is still at its start. After 0.15 s it
    // is under way, and at 0.35 s in all it has to be complete.
    EXPECT_DOUBLE_EQ(screen->fadeOpacity(), 0.0);
    kt::advance(0.15);
    EXPECT_GT(screen->fadeOpacity(), 0.0);
    EXPECT_LT(screen->fadeOpacity(), 1.0);
    kt::advance(0.2);
    EXPECT_DOUBLE_EQ(screen->fadeOpacity(), 1.0);

    KiploSettingsView* view = screen->rootView();
    EXPECT_EQ(view->pageOpacity(SettingMenuType::camera), 1.0) << "a fresh install shows the camera page";
    EXPECT_EQ(view->pageOpacity(SettingMenuType::general), 0.0);
    EXPECT_TRUE(view->menuCell(SettingMenuType::camera)->isSelected());
    EXPECT_FALSE(view->menuCell(SettingMenuType::general)->isSelected());

    const QImage painted = kt::paintedWindow(&shown.window);
    // Opaque black around and between the rows.
    for (const QRect& r : {QRect(0, 0, 40, 390), QRect(50, 26, 600, 10), QRect(50, 354, 600, 10)}) {
        // The strips are the left margin and the bands just inside the page's top and bottom: the
        // page spans y 24 to 366, so 26 to 36 and 354 to 364 lie clear of the rows. If the screen
        // let the coloured root through, their luma would rise above 2.
        EXPECT_LT(kt::meanColor(painted, r).luma(), 2);
        EXPECT_EQ(kt::meanColor(painted, r).a, 255);
    }
    // The selected cell's dot at its leading edge.
    SettingMenuCell* cell = view->menuCell(SettingMenuType::camera);
    // The dot is given in the cell's coordinates and is small, so a single pixel at its centre is
    // sampled in the window.
    const QPoint dot = cell->mapTo(&shown.window, cell->dotRect().center().toPoint());
    EXPECT_GT(kt::meanColor(painted, QRect(dot, QSize(1, 1))).luma(), 180);
    const QRect page = view->pageArea();
    // The width comes to 692 and the height to 342. The page then ends at x 48 + 692 = 740, and
    // the column starts at 756, which leaves the 16 between them.
    EXPECT_EQ(page, QRect(48, 24, 844 - 48 - 16 - 48 - 40, 390 - 48));
    EXPECT_EQ(cell->x(), 844 - 40 - 48);
}

TEST(KiploSettingsScreenTest, TheCameraCardsShareOneColumnSplitAndTheGeneralPageShowsItScrollsToItsLastRow)
{
    kt::useManualScheduler();
    ShownWindow shown;
    ASSERT_TRUE(shown.ok);
    ASSERT_TRUE(KiploSettingsViewHostController::present());
    kt::advance(0.35);
    KiploSettingsView* view = KiploSettingsViewHostController::presented()->rootView();
    const QRect page = view->pageArea();

    // Across each pair of cards, the black gap between them: the same columns in both pairs.
    QImage painted = kt::paintedWindow(&shown.window);
    // Walks along one line of pixels: over black to the first card, through that card, then over
    // the black after it. Returns where this gap starts and the first column past it. It begins a
    // quarter into the page, here 48 + 173 = 221, and each loop stops at the page's right edge, so
    // a missing card cannot send it outside the image.
    const auto gapAt = [&](int y) {
        const auto ground = [&](int x) { return qGray(painted.pixel(x, y)) <= 2; };
        int x = page.left() + page.width() / 4;
        while (x < page.right() && ground(x))
            ++x; // into the first card
        while (x < page.right() && !ground(x))
            ++x;
        const int from = x;
        while (x < page.right() && ground(x))
            ++x;
        return std::pair(from, x);
    };
    const auto& rows = view->cameraPage()->rows();
    // The lines below index up to rows[3], so a wrong count has to stop the test here.
    ASSERT_EQ(rows.size(), 4u);
    // Just inside the pair's cards' tops, above their words and options.
    const auto topOf = [&](std::size_t i) {
        // Uses the lower of the two tops, so the line crosses both cards even if they do not start
        // at the same height. i must be the first row of a pair.
        return std::max(rows[i]->mapTo(&shown.window, QPoint(0, 0)).y(), rows[i + 1]->mapTo(&shown.window, QPoint(0, 0)).y()) + 4;
    };
    const auto first = gapAt(topOf(0));
    const auto second = gapAt(topOf(2));
    // Needed beside the equality check: if neither scan found a gap, both would end at the page's
    // edge and be equal.
    EXPECT_GT(first.second - first.first, 4) << "a gap between the cards";
    EXPECT_EQ(first, second) << "the first pair's gap " << first.first << "…" << first.second << ", the second's "
                             << second.first << "…" << second.second;

    // The general page, taller than its room: the thin indicator at its trailing edge says so.
    kt::click(&shown.window, centreIn(view->menuCell(SettingMenuType::general), &shown.window));
    kt::advance(0.35);
    GeneralSettingsView* general = view->generalPage();
    const QWidget* last = general->linkButtons().back();
    // The page's rectangle in the window, taken once because only the content inside the page
    // scrolls.
    const QRect pageInWindow(general->mapTo(&shown.window, QPoint(0, 0)), general->size());
    ASSERT_GT(last->mapTo(&shown.window, QPoint(0, last->height())).y(), pageInWindow.bottom())
        << "the page fits its room: nothing to show";
    painted = kt::paintedWindow(&shown.window);
    // right() is the last column inside, so starting 5 before it gives a strip of 6 columns that
    // ends on the page's edge.
    const QRect edge(pageInWindow.right() - 5, pageInWindow.top(), 6, pageInWindow.height());
    // Counts the pixels brighter than grey 40. More than 30 of them asks for a visible bar, not a
    // few stray pixels.
    int lit = 0;
    for (int y = edge.top(); y <= edge.bottom(); ++y)
        for (int x = edge.left(); x <= edge.right(); ++x)
            lit += qGray(painted.pixel(x, y)) > 40;
    EXPECT_GT(lit, 30) << "the scroll indicator";
    // Scrolled with the wheel, the last row shows whole with its lower edge.
    for (int i = 0; i < 4; ++i)
        kt::wheel(&shown.window, pageInWindow.center(), QPoint(0, -120));
    painted = kt::paintedWindow(&shown.window);
    // The button's place is read again after the wheel steps, since scrolling has moved it.
    const QRect lastInWindow(last->mapTo(&shown.window, QPoint(0, 0)), last->size());
    EXPECT_TRUE(pageInWindow.contains(lastInWindow));
    // A single line of pixels at the button's last row. The 12 pixels left out at either end keep
    // the corners from darkening the mean.
    const QRect lowerEdge(lastInWindow.left() + 12, lastInWindow.bottom(), lastInWindow.width() - 24, 1);
    EXPECT_GT(kt::meanColor(painted, lowerEdge).luma(), 4) << "the last row's lower edge";
}

// Both pages as a person uses them in a landscape and a portrait window: every option and
// on/off button whole inside the page, clear of the column's buttons (a row under the page in
// the portrait window), painted red once clicked.
TEST(KiploSettingsScreenTest, EveryOptionIsWholeAndAnswersItsClickInALandscapeAndAPortraitWindow)
{
    struct Case {
        QSize size;
        bool stacked;
    };
    for (const Case& c : {Case{{844, 390}, false}, Case{{390, 844}, true}}) {
        SCOPED_TRACE(c.size.width());
        kt::useManualScheduler();
        // The first pass ends on the general page and stores that choice. Without the removal the
        // portrait pass would open there and click camera options that are not showing.
        UserDefaults::standard().removeObject("selectedSettingIndex"); // the camera page first
        ShownWindow shown(c.size);
        ASSERT_TRUE(shown.ok);
        ASSERT_TRUE(KiploSettingsViewHostController::present());
        kt::advance(0.35);
        KiploSettingsView* view = KiploSettingsViewHostController::presented()->rootView();
        EXPECT_EQ(view->isStacked(), c.stacked);
        // pageArea() is in the view's coordinates, while the frames and clicks below are in the
        // window's, so the page is brought into the same ones.
        const QRect page(view->mapTo(&shown.window, view->pageArea().topLeft()), view->pageArea().size());
        EXPECT_TRUE(shown.window.rect().contains(page));
        std::vector<QRect> column;
        // The buttons are of different classes, so the list names their common base type for the
        // loop.
        for (QWidget* button : std::initializer_list<QWidget*>{view->apertureButton(), view->menuCell(SettingMenuType::camera),
                                                               view->menuCell(SettingMenuType::general), view->closeButton()}) {
            column.emplace_back(button->mapTo(&shown.window, QPoint(0, 0)), button->size());
            EXPECT_TRUE(shown.window.rect().contains(column.back()));
            EXPECT_FALSE(column.back().intersects(page));
        }
        const auto frameOf = [&](QWidget* w) { return QRect(w->mapTo(&shown.window, QPoint(0, 0)), w->size()); };
        // A button as a person finds it: whole in the page and the window, wide enough for its
        // text, clicked at its centre, then painted in the theme red.
        const auto use = [&](PaintedButton* button, const std::string& key, const Value& stored) {
            SCOPED_TRACE(key + " " + button->text().toStdString());
            const QRect at = frameOf(button);
            // Returns from the lambda only, so the remaining buttons are still tried. Clicking
            // anyway could change another setting and make later failures misleading.
            if (!page.contains(at)) {
                ADD_FAILURE() << "cut off by the page's edge: a click there reaches something else";
                return;
            }
            const int text = QFontMetrics(button->font()).horizontalAdvance(button->text());
            // Asks for the text's width plus 8, but never more than 50: a text 30 wide needs a
            // button of 38, one 60 wide needs 50.
            EXPECT_GE(at.width(), std::min(50, text + 8));
            kt::click(&shown.window, at.center());
            EXPECT_EQ(UserDefaults::standard().object(key), stored);
            // Longer than the 0.15 s the selection takes to glide, so the colour is sampled at
            // rest.
            kt::advance(0.2);
            const kt::MeanColor painted = kt::meanColor(kt::paintedWindow(&shown.window), at.adjusted(6, 6, -6, -6));
            EXPECT_GT(painted.r, 150);
            EXPECT_LT(painted.g, 80);
        };
        // The value expected in storage is the option's position in its row, so the loop index
        // serves both to find the cell and to check the write.
        for (ListSettingRow* row : view->cameraPage()->rows())
            for (std::size_t i = 0; i < row->cells().size(); ++i)
                use(row->cells()[i], row->settingKey(), Value(std::int64_t(i)));

        kt::click(&shown.window, centreIn(view->menuCell(SettingMenuType::general), &shown.window));
        kt::advance(0.35);
        for (ToggleSettingRow* row : view->generalPage()->rows()) {
            QScrollArea* scroll = view->generalPage()->scrollArea();
            // With zero margins the page scrolls only as far as needed to show the row, which puts
            // it right at the edge where a clipped button would be noticed.
            scroll->ensureWidgetVisible(row, 0, 0);
            // Off first and then on, so the second click changes the state whatever was stored
            // before.
            use(row->offButton(), row->settingKey(), Value(false));
            use(row->onButton(), row->settingKey(), Value(true));
        }
        for (KiploMoreSettingButton* link : view->generalPage()->linkButtons())
            EXPECT_EQ(link->width(), link->sizeHint().width()) << "its text whole: " << link->text().toStdString();
        kt::click(&shown.window, centreIn(view->closeButton(), &shown.window));
        // Closing also leaves nothing presented when the next pass opens its own window.
        EXPECT_EQ(shown.window.navigator().presentedCount(), 0);
    }
}

TEST(KiploSettingsScreenTest, ACellTapCrossesThePagesOverAndIsStored)
{
    kt::useManualScheduler();
    ShownWindow shown;
    ASSERT_TRUE(shown.ok);
    ASSERT_TRUE(KiploSettingsViewHostController::present());
    kt::advance(0.3);
    KiploSettingsView* view = KiploSettingsViewHostController::presented()->rootView();
    kt::click(&shown.window, centreIn(view->menuCell(SettingMenuType::general), &shown.window));
    // The choice is stored with the tap, before the pages have begun to cross over, so it is kept
    // even if the screen closes during the animation.
    EXPECT_EQ(UserDefaults::standard().object("selectedSettingIndex"), Value(std::int64_t(1)));
    // Partway through the crossing the page is neither hidden nor full. At 0.175 s in all it has
    // to be finished, with the two opacities at exactly 1 and 0.
    kt::advance(0.075);
    EXPECT_GT(view->pageOpacity(SettingMenuType::general), 0.0);
    EXPECT_LT(view->pageOpacity(SettingMenuType::general), 1.0);
    kt::advance(0.1);
    EXPECT_EQ(view->pageOpacity(SettingMenuType::general), 1.0);
    EXPECT_EQ(view->pageOpacity(SettingMenuType::camera), 0.0);
    EXPECT_TRUE(view->menuCell(SettingMenuType::general)->isSelected());
    const QImage painted = kt::paintedWindow(&shown.window);
    EXPECT_LT(kt::meanColor(painted, QRect(50, 26, 600, 10)).luma(), 2) << "the general page on black too";
    const QWidget* divider = view->generalPage();
    // The divider's rectangle is in the page's coordinates, so it is shifted by the page's origin
    // in the window.
    const QRect line = view->generalPage()->dividerRect().translated(divider->mapTo(&shown.window, QPoint()));
    // A tenth of full brightness over black: 255 * 0.1 = 25.5, so a luma from 21.5 to 29.5 passes.
    // The ends are left out by 10 pixels.
    EXPECT_NEAR(kt::meanColor(painted, line.adjusted(10, 0, -10, 0)).luma(), 255 * 0.1, 4) << "the divider";

    // The hidden camera page lets the taps through to the general page.
    ToggleSettingRow* grid = view->generalPage()->row("Grid");
    kt::click(&shown.window, centreIn(grid->onButton(), &shown.window));
    EXPECT_EQ(UserDefaults::standard().object("key_gridLayout"), Value(true));
}

TEST(KiploSettingsScreenTest, AStoredTabOutsideThePagesShowsNoneUntilATap)
{
    struct Case {
        const char* name;
        Value stored;
        bool camera;
    };
    // A number is taken as it stands, so 2 and -1 match neither page. Text reads as 0, which is
    // the camera page.
    const Case cases[] = {{"2", Value(std::int64_t(2)), false}, {"-1", Value(std::int64_t(-1)), false},
                          {"text", Value("abc"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::standard().set("selectedSettingIndex", c.stored);
        KiploSettingsView view;
        EXPECT_EQ(view.pageOpacity(SettingMenuType::camera), c.camera ? 1.0 : 0.0);
        EXPECT_EQ(view.pageOpacity(SettingMenuType::general), 0.0);
        EXPECT_EQ(view.menuCell(SettingMenuType::camera)->isSelected(), c.camera);
        EXPECT_FALSE(view.menuCell(SettingMenuType::general)->isSelected());
        view.selectTab(SettingMenuType::general);
        // There is no manual clock in this test, so the event loop has to run until the crossing
        // is done. The result is not looked at here; the check after it fails if the wait gave up.
        kt::pumpUntil([&] { return view.pageOpacity(SettingMenuType::general) == 1.0; });
        EXPECT_EQ(view.pageOpacity(SettingMenuType::general), 1.0);
    }
}

TEST(KiploSettingsScreenTest, ClosingDismissesOnceAndAsksNothingOfTheCameraItself)
{
    kt::useManualScheduler();
    // Location is on so that a request would be made if closing resumed the camera. With it off,
    // the missing log line would prove nothing.
    UserDefaults::standard().set("key_location", Value(true));
    int dismissed = 0;
    KiploSettingsView view([&] { ++dismissed; });
    kt::LogCapture log;
    // Starts after the test's own write to key_location, so an empty list means that closing wrote
    // nothing.
    kt::RecordedWrites writes;
    view.close();
    view.close(); // once only
    // Long enough for a delayed second dismissal, request or write to show itself before the
    // checks.
    kt::advance(1.5);
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(log.contains(kLocationRequest)) << "the camera resumes on the navigator's word";
    EXPECT_TRUE(writes().empty());
}

TEST(KiploSettingsScreenTest, TheCloseButtonDismissesTheScreenAndTheApertureOpensTheSimulatorAbove)
{
    ShownWindow shown;
    ASSERT_TRUE(shown.ok);
    // Collects how many screens remain after each closing. This number tells the screen below
    // whether it is uncovered: 1 means that something still covers it, 0 that nothing does.
    std::vector<std::int64_t> closings;
    const Cancellable heard = NotificationCenter::defaultCenter().addObserver(
        Navigator::screenDidCloseNotification, [&](const Notification& closed) {
            const Value* remaining = find(closed.userInfo, Navigator::remainingKey);
            // A missing or non-numeric count is recorded as -1. It matches no expected value, so a
            // malformed notification fails the test instead of passing for 0.
            closings.push_back(remaining ? remaining->toInt().value_or(-1) : -1);
        });
    ASSERT_TRUE(KiploSettingsViewHostController::present());
    KiploSettingsViewHostController* screen = KiploSettingsViewHostController::presented();
    // This test runs in real time, so it waits for the fade to end before it clicks.
    ASSERT_TRUE(kt::pumpUntil([&] { return screen->fadeOpacity() == 1.0; }));
    KiploSettingsView* view = screen->rootView();

    kt::LogCapture log;
    kt::click(&shown.window, centreIn(view->apertureButton(), &shown.window));
    EXPECT_TRUE(log.contains("Aperture button tapped"));
    Navigator& navigator = shown.window.navigator();
    ASSERT_EQ(navigator.presentedCount(), 2);
    // The cast gives null for a screen of another class, so this checks what was opened and not
    // just that the count rose to 2.
    EXPECT_NE(qobject_cast<CameraSimulator*>(navigator.topScreen()), nullptr);
    EXPECT_TRUE(navigator.isPresented(screen)) << "the settings stay beneath";
    // Closes the simulator only. The settings remain, so the count sent is 1 and the camera must
    // not resume yet.
    navigator.dismiss(navigator.topScreen());
    EXPECT_EQ(closings, std::vector<std::int64_t>{1}) << "the settings still cover the camera";

    bool posted = false;
    auto observer = NotificationCenter::defaultCenter().addObserver("KiploSettingsViewHostController_DidDisappear",
                                                                   [&](const Notification&) { posted = true; });
    kt::click(&shown.window, centreIn(view->closeButton(), &shown.window));
    // The count is read right after the click, with no wait, so the screen leaves the navigator at
    // once and not at the end of an animation.
    EXPECT_EQ(navigator.presentedCount(), 0);
    EXPECT_TRUE(posted);
    EXPECT_EQ(closings, (std::vector<std::int64_t>{1, 0})) << "the camera is uncovered";
}
