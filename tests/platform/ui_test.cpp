/*
 * Drives the main window, the navigator that stacks screens over its root, and the bridge that
 * turns application states into delegate steps. A test presents or dismisses screens, or feeds
 * states in, while recorders append what they hear to vectors; comparing whole vectors checks the
 * order as well as the content. Calls are expected to take effect before they return, except where
 * a test pumps the event loop, holds a dismissal open or runs the main queue by hand.
 */
#include "TestSupport.h"

#include "platform/MotionProvider.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/ApplicationLifecycle.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"

#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

using namespace kiplo;
namespace kt = kiplo::testing;

namespace {

// Logs its appearance callbacks into a vector that belongs to the test. The pointer is borrowed,
// so the sequence can still be read after the navigator has deleted the screen.
class RecordingScreen : public QWidget, public ScreenEvents {
public:
    explicit RecordingScreen(std::vector<std::string>* log) : log_(log) {}
    void screenWillAppear() override { log_->push_back("willAppear"); }
    void screenDidAppear() override { log_->push_back("didAppear"); }
    void screenWillDisappear() override { log_->push_back("willDisappear"); }
    void screenDidDisappear() override { log_->push_back("didDisappear"); }

private:
    std::vector<std::string>* log_;
};

} // namespace

TEST(MainWindow, PhoneShapedResizableAndHoldsTheRootScreen)
{
    MainWindow w;
    EXPECT_EQ(w.size(), QSize(390, 844));
    auto* root = new QLabel("camera");
    w.setRootScreen(root);
    w.show();
    EXPECT_EQ(w.rootScreen(), root);
    EXPECT_EQ(root->geometry(), w.rect());
    // No event loop runs between this resize and the next check, so the root has to be laid out
    // within the resize itself.
    w.resize(500, 900);
    EXPECT_EQ(root->geometry(), QRect(0, 0, 500, 900));
    // Neither static accessor is given a window; both have to lead to this one while it is alive.
    EXPECT_EQ(MainWindow::instance(), &w);
    EXPECT_EQ(Navigator::main(), &w.navigator());
}

// The device orientation sits in a shared provider and not in the window. That is why the portrait
// block comes first: it checks the orientation before the landscape root of the second block turns
// it.
TEST(MainWindow, ALandscapeOnlyRootOpensItLandscapeAndLetsTheDeviceRestThatWayUp)
{
    // The second base is a marker with nothing to override here; deriving from it is enough to get
    // the sides swapped from 390 x 844 to 844 x 390.
    struct LandscapeScreen : QWidget, LandscapeOnlyScreen {};
    {
        MainWindow w;
        w.setRootScreen(new QLabel("portrait screen"));
        EXPECT_EQ(w.size(), QSize(390, 844));
        EXPECT_EQ(MotionProvider::shared().deviceOrientation(), DeviceOrientation::portrait);
    }
    {
        MainWindow w;
        auto* root = new LandscapeScreen;
        w.setRootScreen(root);
        EXPECT_EQ(w.size(), QSize(844, 390));
        EXPECT_EQ(root->geometry(), QRect(0, 0, 844, 390));
        EXPECT_EQ(MotionProvider::shared().deviceOrientation(), DeviceOrientation::landscapeLeft);
        // Lying on its side, the device feels its whole unit of gravity along negative x and none
        // along y or z.
        EXPECT_EQ(MotionProvider::shared().current().gravity, (Vector3{-1, 0, 0}));
    }
    {
        // Once shown, the window keeps the size the user gave it.
        MainWindow w;
        w.show();
        w.resize(500, 700);
        w.setRootScreen(new LandscapeScreen);
        EXPECT_EQ(w.size(), QSize(500, 700));
    }
}

TEST(Navigator, PresentsOverTheRootAndPostsDidDisappearOnDismiss)
{
    MainWindow w;
    w.setRootScreen(new QLabel("camera"));
    w.show();
    std::vector<std::string> posted;
    auto obs = NotificationCenter::defaultCenter().addObserver("", [&](const Notification& n) { posted.push_back(n.name); });

    std::vector<std::string> events;
    auto* editor = new RecordingScreen(&events);
    // No name is passed to present below, so the object name stands in. The post on dismissal is
    // this text with _DidDisappear added.
    editor->setObjectName("KiploEditView_Photo");
    // A QPointer becomes null when its object is destroyed, so the deletion can be observed
    // without touching freed memory.
    QPointer<QWidget> guard(editor);
    bool presented = false;
    w.navigator().present(editor, {}, [&] { presented = true; });
    // The completion has run by the time present returns: without an animator there is nothing to
    // wait for.
    EXPECT_TRUE(presented);
    EXPECT_EQ(w.navigator().topScreen(), editor);
    EXPECT_EQ(editor->parentWidget(), &w);
    EXPECT_EQ(editor->geometry(), w.rect());
    EXPECT_TRUE(editor->isVisible());

    // A presented screen has to follow the window just as the root does.
    w.resize(400, 700);
    EXPECT_EQ(editor->geometry(), QRect(0, 0, 400, 700));

    bool dismissed = false;
    w.navigator().dismiss([&] { dismissed = true; });
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(w.navigator().presentedCount(), 0);
    // The screen's own disappearance is posted first and the general closing after it. An animated
    // dismissal reverses this, as a later test shows.
    EXPECT_EQ(posted, (std::vector<std::string>{"KiploEditView_Photo_DidDisappear", Navigator::screenDidCloseNotification}));
    EXPECT_EQ(events, (std::vector<std::string>{"willAppear", "didAppear", "willDisappear", "didDisappear"}));
    // Deletion may come after dismiss has returned, so the loop is pumped until the guard clears,
    // for two seconds at the longest.
    kt::pumpUntil([&] { return guard.isNull(); }, std::chrono::seconds(2));
    EXPECT_TRUE(guard.isNull()); // the navigator owned and deleted it
}

TEST(Navigator, DismissingALowerScreenClosesTheOnesAboveFirst)
{
    MainWindow w;
    std::vector<std::string> posted;
    auto obs = NotificationCenter::defaultCenter().addObserver("", [&](const Notification& n) { posted.push_back(n.name); });
    auto* a = new QWidget;
    auto* b = new QWidget;
    auto* c = new QLabel;
    w.navigator().present(a, "AiEdit_NavigateView");
    w.navigator().present(b, "AiEdit_Style");
    w.navigator().present(c); // named after its class
    w.navigator().present(c, "Again"); // already presented: ignored
    EXPECT_EQ(w.navigator().nameOf(c), "QLabel");
    EXPECT_EQ(w.navigator().presentedCount(), 3);
    // The stack is a, b, c from the bottom up. Dismissing a takes them off from the top, so the
    // posts read c, b, a, followed by one closing for the whole batch.
    w.navigator().dismiss(a);
    EXPECT_EQ(posted, (std::vector<std::string>{"QLabel_DidDisappear", "AiEdit_Style_DidDisappear",
                                                "AiEdit_NavigateView_DidDisappear", Navigator::screenDidCloseNotification}))
        << "one closing for the three";
    EXPECT_EQ(w.navigator().topScreen(), nullptr);

    // Dismissing with nothing presented still completes, and posts nothing.
    bool done = false;
    w.navigator().dismiss([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(posted.size(), 4u);
}

namespace {

// A presentation whose dismissal animates until the test ends it.
struct HeldDismissal : CustomPresentation {
    // Passes the transition out and leaves it uncompleted, so the dismissal stays in progress
    // until someone calls completeTransition on it.
    struct Animator : PresentationAnimator {
        explicit Animator(std::shared_ptr<PresentationTransition>* held) : held(held) {}
        double transitionDuration() const override { return 1; }
        void animateTransition(const std::shared_ptr<PresentationTransition>& transition) override { *held = transition; }
        // Points at the member of the enclosing presentation, which therefore has to outlive the
        // animator. The test sees to that with its own shared_ptr.
        std::shared_ptr<PresentationTransition>* held;
    };
    QRect frameOfPresentedView(const QWidget& container) const override { return container.rect(); }
    std::unique_ptr<PresentationAnimator> animator(bool presenting) override
    {
        // Presenting gets no animator and finishes at once; only the way out is held.
        return presenting ? nullptr : std::make_unique<Animator>(&held);
    }
    // Null until a dismissal has begun to animate, which is why the test asserts it before use.
    std::shared_ptr<PresentationTransition> held;
};

} // namespace

TEST(Navigator, EachClosingIsPublishedOnceAsScreensLeaveTheStackWithTheScreensStillPresented)
{
    MainWindow w;
    std::vector<std::string> posted;
    std::vector<std::int64_t> remaining;
    auto all = NotificationCenter::defaultCenter().addObserver("", [&](const Notification& n) { posted.push_back(n.name); });
    auto closings = NotificationCenter::defaultCenter().addObserver(Navigator::screenDidCloseNotification, [&](const Notification& n) {
        const Value* left = find(n.userInfo, Navigator::remainingKey);
        // A missing or non-integer count is recorded as -1, which no expectation here contains, so
        // it shows up as a failure and not as a plausible 0.
        remaining.push_back(left ? left->toInt().value_or(-1) : -1);
    });
    auto* gallery = new QWidget;
    auto* settings = new QWidget;
    auto presentation = std::make_shared<HeldDismissal>();
    w.navigator().present(gallery, "GalleryView");
    w.navigator().present(settings, presentation, "KiploSettingsViewHostController");

    // Animating out: the closing is told as the screen leaves the stack, its disappearance later.
    w.navigator().dismiss(settings);
    // Gallery is the one screen left. The count already leaves out settings although its animation
    // has not ended.
    EXPECT_EQ(remaining, std::vector<std::int64_t>{1});
    EXPECT_EQ(posted, std::vector<std::string>{Navigator::screenDidCloseNotification});
    ASSERT_TRUE(presentation->held);
    // Ends the held animation, and only now is the disappearance posted, after the closing that
    // announced it.
    presentation->held->completeTransition(true);
    EXPECT_EQ(posted.back(), "KiploSettingsViewHostController_DidDisappear");
    EXPECT_EQ(remaining.size(), 1u) << "the end of the animation is no second closing";

    w.navigator().dismiss(gallery);
    // Gallery has no custom presentation, so it leaves in one go and takes the count from 1 to 0.
    EXPECT_EQ(remaining, (std::vector<std::int64_t>{1, 0}));
    w.navigator().dismiss(gallery); // no longer presented
    w.navigator().dismiss();        // nothing presented
    EXPECT_EQ(remaining, (std::vector<std::int64_t>{1, 0}));
}

TEST(Navigator, ScreenDeletedByItsOwnerIsForgotten)
{
    MainWindow w;
    auto* a = new QWidget;
    w.navigator().present(a, "A");
    delete a;
    EXPECT_EQ(w.navigator().presentedCount(), 0);
    // The pointer dangles by now: it may serve as an address to compare, but nothing may read
    // through it.
    EXPECT_FALSE(w.navigator().isPresented(a));
}

namespace {
// Delegate steps and observed notifications go into the same vector, which makes their
// interleaving part of what is compared.
struct RecordingDelegate : ApplicationLifecycle {
    std::vector<std::string> steps;
    void willResignActive() override { steps.push_back("resign"); }
    void didEnterBackground() override { steps.push_back("background"); }
    void willEnterForeground() override { steps.push_back("foreground"); }
    void didBecomeActive() override { steps.push_back("active"); }
    void willTerminate() override { steps.push_back("terminate"); }
};
} // namespace

TEST(LifecycleBridge, StateChangesMapOntoDelegateSteps)
{
    // States go in and the expected log comes out. Skipped states are filled in: active straight
    // to background gives resign and then background. Coming back only as far as inactive gives
    // foreground without active. A repeated state adds nothing, and a bridge that starts in
    // background has no step to report.
    struct Case {
        std::vector<AppState> states;
        std::vector<std::string> steps;
    };
    // "notified: X" is a notification, posted after the step it follows.
    const std::vector<Case> cases = {
        {{AppState::active}, {"active", "notified: active"}},
        {{AppState::active, AppState::inactive, AppState::active},
         {"active", "notified: active", "resign", "notified: resign", "active", "notified: active"}},
        {{AppState::active, AppState::background},
         {"active", "notified: active", "resign", "notified: resign", "background"}},
        {{AppState::active, AppState::background, AppState::active},
         {"active", "notified: active", "resign", "notified: resign", "background", "foreground",
          "notified: foreground", "active", "notified: active"}},
        {{AppState::active, AppState::inactive, AppState::background, AppState::inactive},
         {"active", "notified: active", "resign", "notified: resign", "background", "foreground",
          "notified: foreground"}},
        {{AppState::active, AppState::active, AppState::active}, {"active", "notified: active"}},
        {{AppState::background}, {}},
    };
    for (auto& c : cases) {
        RecordingDelegate d;
        LifecycleBridge bridge(d);
        // Declared after the recorder, so the tokens are destroyed before the object their
        // callbacks write to.
        std::vector<Cancellable> tokens;
        // Entering the background is not among the observed names, so the expected lists have no
        // "notified" line after that step.
        for (const auto& [name, step] : {std::pair{kWillEnterForegroundNotification, "foreground"},
                                         std::pair{kDidBecomeActiveNotification, "active"},
                                         std::pair{kWillResignActiveNotification, "resign"}})
            tokens.push_back(NotificationCenter::defaultCenter().addObserver(
                name, [&d, step = std::string(step)](const Notification&) { d.steps.push_back("notified: " + step); }));
        for (auto s : c.states)
            bridge.setState(s);
        EXPECT_EQ(d.steps, c.steps);
    }

    RecordingDelegate d;
    LifecycleBridge bridge(d);
    bridge.setState(AppState::active);
    bridge.terminate();
    bridge.terminate();
    // Termination is final: neither a second terminate nor a later state may reach the delegate,
    // so no resign or background follows.
    bridge.setState(AppState::background);
    EXPECT_EQ(d.steps, (std::vector<std::string>{"active", "terminate"}));
}

TEST(LifecycleBridge, QtStatesMapOntoAppStates)
{
    EXPECT_EQ(LifecycleBridge::fromQt(Qt::ApplicationActive), AppState::active);
    EXPECT_EQ(LifecycleBridge::fromQt(Qt::ApplicationInactive), AppState::inactive);
    // Hidden and suspended are not told apart; both become background.
    EXPECT_EQ(LifecycleBridge::fromQt(Qt::ApplicationHidden), AppState::background);
    EXPECT_EQ(LifecycleBridge::fromQt(Qt::ApplicationSuspended), AppState::background);
}

TEST(LifecycleBridge, MinimisingTheWindowIsBackground)
{
    RecordingDelegate d;
    LifecycleBridge bridge(d);
    MainWindow w;
    bridge.attachToWindow(w);
    bridge.setState(AppState::active);
    // The signal is emitted by hand. From active it has to produce two steps, resign before
    // background, just as a direct change of state would.
    emit w.minimizedChanged(true);
    emit w.minimizedChanged(false); // offscreen: a restored window is active again
    EXPECT_EQ(d.steps, (std::vector<std::string>{"active", "resign", "background", "foreground", "active"}));
}

TEST(LifecycleBridge, AttachedBridgeBecomesActiveOnceTheLoopRuns)
{
    // Has to come before the attachment, so that whatever is queued there waits for runMainQueue.
    kt::useManualScheduler();
    RecordingDelegate d;
    LifecycleBridge bridge(d);
    bridge.attachToApplication();
    // Attaching must not call the delegate from within itself; the first active step arrives
    // through the queue.
    EXPECT_TRUE(d.steps.empty());
    kt::runMainQueue();
    EXPECT_EQ(d.steps, (std::vector<std::string>{"active"}));
}
