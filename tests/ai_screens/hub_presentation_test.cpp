// The hub's presentation: a fresh hub over the key window's root through that window's
// navigator, nothing without one, and one "AiEdit_NavigateView_DidDisappear" per dismissal,
// after the host's disappear hook, with no object and no user info.
#include "ai/screens/hub/DismissAware_AiEdit_UIkit.h"

#include "ai/screens/hub/AiEdit_NavigateView.h"
#include "ai/screens/hub/FeatureButtonCompact.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/PaintedButton.h"
#include "ui/util/ViewUtils.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PaintedWindow.h"
#include "TestSupport.h"

namespace kiplo {
namespace {

using namespace testing;

// Runs presentAiEditHub against main windows built in each test, with the application's window
// list replaced so that the test decides which window is key. The result is then read back from
// that window's navigator, and closing is driven by clicks on the hub's own header. The list
// outlives a single test, so each replacement has to be undone before the widgets it names are
// destroyed. This name is written out in full, so ClosingPostsOnceAfterTheHookWithNothingAttached
// fails if the posted name changes, while a test expecting no post would still pass.
constexpr const char* kDidDisappear = "AiEdit_NavigateView_DidDisappear";

// Gives the point in the window's coordinates, as the clicks are sent to the window; mapTo needs w
// to be a descendant of it.
QPoint centreIn(QWidget* window, QWidget* w) { return w->mapTo(window, w->rect().center()); }

// A landscape main window with a root screen, shown, and the window list saying which is key.
struct Stage {
    MainWindow window;
    QWidget* root = new QWidget;
    // The list that was in force before this stage, kept for the destructor.
    ApplicationWindowList previous;

    explicit Stage(bool key = true)
    {
        window.setRootScreen(root);
        // The lambda holds this and reads root at each call, so a Stage must stay where it was
        // built.
        previous = setApplicationWindowList([this, key] { return std::vector<ApplicationWindow>{{key, root}}; });
    }
    // The body runs before the members are destroyed, so the list stops naming root while the
    // window still exists.
    ~Stage() { setApplicationWindowList(previous); }
    Navigator& navigator() { return window.navigator(); }
};

TEST(DismissAware_AiEdit_UIkit, PresentsAFreshHubOverTheKeyWindowUnderItsName)
{
    Stage stage;
    ASSERT_TRUE(showWindow(&stage.window, QSize(844, 390)));
    AiEdit_NavigateView* hub = DismissAware_AiEdit_UIkit::presentAiEditHub();
    ASSERT_TRUE(hub);
    ASSERT_EQ(stage.navigator().presentedCount(), 1);
    auto* host = qobject_cast<DismissAware_AiEdit_UIkit*>(stage.navigator().topScreen());
    ASSERT_TRUE(host);
    EXPECT_EQ(host->rootView(), hub);
    EXPECT_EQ(stage.navigator().nameOf(host), "AiEdit_NavigateView");
    // Full screen, on its tiles.
    waitForPaint();
    EXPECT_EQ(host->geometry(), stage.window.rect());
    EXPECT_EQ(hub->geometry(), host->rect());
    EXPECT_FALSE(hub->selectedView.value());
    EXPECT_EQ(hub->tiles().size(), 5u);
    const QImage frame = paintedWindow(&stage.window);
    // At this size the first tile starts at (20, 20), so (5, 5) shows the hub's ground and not a
    // card.
    EXPECT_EQ(qGray(frame.pixel(5, 5)), 0) << "black over the root";
}

TEST(DismissAware_AiEdit_UIkit, WithoutAWindowToPresentOverNothingIsPresented)
{
    struct Case {
        const char* what;
        // Takes the root as an argument because each case gets a new Stage, built after this
        // table.
        std::function<std::vector<ApplicationWindow>(QWidget* root)> windows;
    };
    const Case cases[] = {
        {"no window", [](QWidget*) { return std::vector<ApplicationWindow>{}; }},
        {"no key window", [](QWidget* root) { return std::vector<ApplicationWindow>{{false, root}}; }},
        {"a key window without a root", [](QWidget*) { return std::vector<ApplicationWindow>{{true, nullptr}}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stage stage;
        // Replaces the list the Stage installed; its destructor still puts back the one from
        // before the Stage.
        setApplicationWindowList([&] { return c.windows(stage.root); });
        int posted = 0;
        // Declared after the counter, so it is destroyed before the variable its callback writes
        // to.
        Cancellable watch = NotificationCenter::defaultCenter().addObserver(kDidDisappear, [&](const Notification&) { ++posted; });
        EXPECT_EQ(DismissAware_AiEdit_UIkit::presentAiEditHub(), nullptr);
        EXPECT_EQ(stage.navigator().presentedCount(), 0);
        EXPECT_EQ(posted, 0);
    }
    // A key window that is no main window has no navigator to present through.
    QWidget loose;
    const auto previous = setApplicationWindowList([&] { return std::vector<ApplicationWindow>{{true, &loose}}; });
    EXPECT_EQ(DismissAware_AiEdit_UIkit::presentAiEditHub(), nullptr);
    // findChildren searches the whole tree below, so a hub left at any depth would be found.
    EXPECT_TRUE(loose.findChildren<AiEdit_NavigateView*>().empty());
    setApplicationWindowList(previous);
}

TEST(DismissAware_AiEdit_UIkit, GoesToTheKeyWindowOfSeveral)
{
    MainWindow first, second;
    auto* firstRoot = new QWidget;
    auto* secondRoot = new QWidget;
    first.setRootScreen(firstRoot);
    second.setRootScreen(secondRoot);
    // The key window comes second, so code that simply took the first entry would fail here.
    const auto previous = setApplicationWindowList(
        [&] { return std::vector<ApplicationWindow>{{false, firstRoot}, {true, secondRoot}}; });
    EXPECT_TRUE(DismissAware_AiEdit_UIkit::presentAiEditHub());
    EXPECT_EQ(first.navigator().presentedCount(), 0);
    EXPECT_EQ(second.navigator().presentedCount(), 1);
    // No Stage restores the list here. The checks above are EXPECT, which carry on after a
    // failure, so this line is still reached.
    setApplicationWindowList(previous);
}

TEST(DismissAware_AiEdit_UIkit, EachCallBuildsItsOwnHubOnItsTiles)
{
    Stage stage;
    ASSERT_TRUE(showWindow(&stage.window, QSize(844, 390)));
    AiEdit_NavigateView* first = DismissAware_AiEdit_UIkit::presentAiEditHub();
    ASSERT_TRUE(first);
    // Puts the first hub in a state unlike a new one, so anything shared between the two would
    // show in the second.
    first->selectedView = std::string("style");
    first->isAnyProcessing = true;
    AiEdit_NavigateView* second = DismissAware_AiEdit_UIkit::presentAiEditHub();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(stage.navigator().presentedCount(), 2);
    EXPECT_FALSE(second->selectedView.value());
    EXPECT_FALSE(second->isAnyProcessing.value());
    EXPECT_EQ(second->tiles().size(), 5u);
    EXPECT_EQ(second->headerSymbol(), "xmark");
}

TEST(DismissAware_AiEdit_UIkit, ClosingPostsOnceAfterTheHookWithNothingAttached)
{
    Stage stage;
    ASSERT_TRUE(showWindow(&stage.window, QSize(844, 390)));
    AiEdit_NavigateView* hub = DismissAware_AiEdit_UIkit::presentAiEditHub();
    ASSERT_TRUE(hub);
    // A QPointer turns null when the host is deleted, which the end of the test relies on.
    QPointer<DismissAware_AiEdit_UIkit> host = qobject_cast<DismissAware_AiEdit_UIkit*>(stage.navigator().topScreen());
    std::vector<std::string> order;
    QObject::connect(host, &DismissAware_AiEdit_UIkit::didDisappear, [&] { order.push_back("hook"); });
    std::vector<Notification> posted;
    Cancellable watch = NotificationCenter::defaultCenter().addObserver(kDidDisappear, [&](const Notification& n) {
        order.push_back("posted");
        posted.push_back(n);
    });

    // A feature first: the header goes back to the tiles and posts nothing.
    const QPoint header = centreIn(&stage.window, hub->headerButton());
    // The header's point was taken while the tiles showed; the button keeps its place over a
    // feature, so it serves both clicks.
    click(&stage.window, centreIn(&stage.window, hub->tiles()[1]));
    ASSERT_TRUE(hub->selectedView.value());
    click(&stage.window, header);
    EXPECT_FALSE(hub->selectedView.value());
    EXPECT_TRUE(posted.empty());

    // On the tiles it closes the hub.
    click(&stage.window, header);
    EXPECT_EQ(order, (std::vector<std::string>{"hook", "posted"}));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_FALSE(posted[0].object.has_value());
    EXPECT_TRUE(posted[0].userInfo.empty());
    EXPECT_EQ(stage.navigator().presentedCount(), 0);
    pumpEvents();
    EXPECT_TRUE(host.isNull()) << "the host is gone";
    // Counted again once the host is gone, to catch a second post made during its destruction.
    EXPECT_EQ(posted.size(), 1u);
}

} // namespace
} // namespace kiplo
