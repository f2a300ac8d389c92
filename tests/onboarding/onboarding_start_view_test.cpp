// The onboarding gate: silent close, completion with and without every permission, the stored
// flag, the notification, and the launch check that decides whether the gate is shown.
#include "onboarding/PermissionStates.h"
#include "onboarding/PermissionsPageView.h"
#include "onboarding/StartView.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"

#include <gtest/gtest.h>
#include <memory>

#include "ScreenTestSupport.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;
namespace PS = kiplo::PermissionStatus;

namespace {

// Counts the completion notifications and the dismissals of a gate that runs on a manual clock,
// and captures the log so tests can tell which path the gate took.
class StartViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before any gate exists, so that the waits of its page follow advance().
        useManualScheduler();
        token_ = NotificationCenter::defaultCenter().addObserver("StartViewDidComplete", [this](const Notification&) {
            ++posted_;
            EXPECT_TRUE(MainQueue::isMainThread());
        });
    }

    // Shows a gate whose dismissal is counted and hides it, and runs its appear check.
    StartView& showGate()
    {
        gate_ = std::make_unique<StartView>();
        // Hides the gate instead of deleting it, because the action is called from within the gate
        // itself.
        gate_->setDismissAction([this] {
            ++dismissed_;
            gate_->hide();
        });
        showAtPhoneSize(gate_.get());
        pumpEvents();
        return *gate_;
    }
    void setCompleted(bool done) { UserDefaults::standard().set("hasCompletedOnboarding", Value(done)); }
    bool completed() const { return UserDefaults::standard().boolValue("hasCompletedOnboarding"); }

    Cancellable token_;
    std::unique_ptr<StartView> gate_;
    int posted_ = 0;
    int dismissed_ = 0;
    LogCapture log_;
};

} // namespace

TEST_F(StartViewTest, CompletedBeforeAndAllGrantedClosesAtOnceWithoutTheNotification)
{
    // Limited photo access has to count as granted here just as full access does.
    for (int photo : {PS::authorized, PS::limited}) {
        SCOPED_TRACE(photo);
        // Without this the second pass could find the line logged by the first.
        log_.clear();
        dismissed_ = 0;
        setCompleted(true);
        grantAll(photo);
        showGate();
        EXPECT_EQ(dismissed_, 1);
        EXPECT_TRUE(log_.contains("📸 [StartView] All permissions already granted, dismissing"));
        // Far beyond the four seconds after which the page would complete, so this also shows that
        // the closed gate does not post later. The count is not reset between passes and stays 0
        // through both.
        advance(30);
        EXPECT_EQ(posted_, 0);
    }
}

TEST_F(StartViewTest, FirstRunWithAllGrantedCompletesByItselfAfterFourSeconds)
{
    grantAll(PS::limited);
    auto& gate = showGate();
    // Every permission is granted, but the stored flag is missing, and the silent close needs
    // both.
    EXPECT_EQ(dismissed_, 0);
    EXPECT_FALSE(gate.hasCompletedOnboarding());
    EXPECT_TRUE(log_.contains("📸 [StartView] Permissions needed - showing StartView"));
    // The numbers are the raw statuses: 3 is authorized and 4 is limited.
    EXPECT_TRUE(log_.contains("📸 [StartView] Camera: 3, Photo: 4, Audio: 3"));
    advance(3.99);
    EXPECT_EQ(posted_, 0);
    // Reaches 4.0 in total: the 3.0 s wait, the first polling step 0.5 s later and the 0.5 s
    // before completion.
    advance(0.01);
    EXPECT_EQ(posted_, 1);
    EXPECT_EQ(dismissed_, 1);
    EXPECT_TRUE(completed());
    EXPECT_TRUE(log_.contains("📸 [StartView] All permissions granted, marking onboarding complete"));
    advance(30);
    EXPECT_EQ(posted_, 1) << "the page completes once";
}

TEST_F(StartViewTest, CompletedBeforeButAPermissionMissingKeepsTheGateUp)
{
    setCompleted(true);
    setPermissionStates(PS::authorized, PS::notDetermined, PS::authorized);
    showGate();
    EXPECT_EQ(dismissed_, 0);
    // The log order differs from the argument order above. The microphone is the second argument
    // but is printed last, as Audio.
    EXPECT_TRUE(log_.contains("📸 [StartView] Camera: 3, Photo: 3, Audio: 0"));
    // Polling has been running for a while by now, so the grant below is found by a later step and
    // not by the first one.
    advance(10);
    EXPECT_EQ(posted_, 0);
    Permissions::shared().setStatusForTesting(PermissionKind::microphone, PS::authorized);
    advance(1.0); // next polling step, then 0.5 s
    EXPECT_EQ(posted_, 1);
    EXPECT_EQ(dismissed_, 1);
}

TEST_F(StartViewTest, ARestrictedPermissionNeverCompletesTheGate)
{
    setPermissionStates(PS::authorized, PS::authorized, PS::restricted);
    showGate();
    // Thirty times the usual four seconds, with polling finding the same restricted permission at
    // each step.
    advance(120);
    EXPECT_EQ(posted_, 0);
    EXPECT_EQ(dismissed_, 0);
    EXPECT_FALSE(completed());
}

TEST_F(StartViewTest, CompletionWithAPermissionTakenBackStillPostsAndClosesButKeepsTheFlag)
{
    for (bool before : {false, true}) {
        SCOPED_TRACE(before);
        posted_ = dismissed_ = 0;
        setCompleted(before);
        setPermissionStates(PS::authorized, PS::authorized, PS::denied);
        // This gate is not shown, so neither its appear check nor polling interferes, and
        // completion is called directly.
        StartView gate;
        gate.setDismissAction([this] { ++dismissed_; });
        gate.completeOnboarding();
        EXPECT_EQ(posted_, 1);
        EXPECT_EQ(dismissed_, 1);
        // Running with both starting values shows that a missing permission neither sets the flag
        // nor clears it.
        EXPECT_EQ(completed(), before) << "the flag is only ever set to true";
        EXPECT_TRUE(log_.contains("📸 [StartView] Not all permissions granted, onboarding not complete"));
    }
}

TEST_F(StartViewTest, WithoutADismissActionTheGateClosesThroughTheNavigatorPresentingIt)
{
    MainWindow window;
    window.show();
    grantAll();
    auto* gate = new StartView;
    window.navigator().present(gate, "StartView");
    // Collects the names in the order they are posted, so the first entry tells what happened
    // first.
    std::vector<std::string> names;
    auto all = NotificationCenter::defaultCenter().addObserver("", [&](const Notification& n) { names.push_back(n.name); });
    gate->completeOnboarding();
    EXPECT_EQ(window.navigator().presentedCount(), 0);
    // An ASSERT, because front() on an empty vector is undefined.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "StartViewDidComplete") << "the notification comes before the gate closes";
}

TEST_F(StartViewTest, LaunchCheckShowsTheGateOnTheFirstLaunchOrWhenAPermissionIsMissing)
{
    struct Case {
        const char* name;
        bool launchedBefore;
        int microphone;
        bool completedBefore;
        bool shown;
    };
    // The second and last rows together show that the completion flag has no say: without it the
    // gate can stay away, and with it the gate can still appear.
    const Case cases[] = {
        {"first launch, all granted", false, PS::authorized, false, true},
        {"later launch, all granted", true, PS::authorized, false, false},
        {"later launch, microphone missing", true, PS::notDetermined, false, true},
        {"completed onboarding is not consulted", true, PS::denied, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both branches write the key explicitly, because presenting the gate in an earlier case
        // has already set it.
        if (c.launchedBefore)
            UserDefaults::standard().set(hasLaunchedBeforeKey, Value(true));
        else
            UserDefaults::standard().removeObject(hasLaunchedBeforeKey);
        setCompleted(c.completedBefore);
        setPermissionStates(PS::authorized, c.microphone, PS::limited);
        // Asked before presenting, since presenting marks the app as launched. The question itself
        // must leave the key alone, or the first launch would not show the gate below.
        EXPECT_EQ(startViewNeeded(), c.shown);

        MainWindow window;
        StartView* gate = presentStartViewIfNeeded(window.navigator());
        EXPECT_EQ(gate != nullptr, c.shown);
        // When no gate is needed both sides are null, so this also checks that nothing else was
        // presented.
        EXPECT_EQ(window.navigator().topScreen(), gate);
        if (c.shown) {
            EXPECT_TRUE(UserDefaults::standard().boolValue(hasLaunchedBeforeKey));
        }
    }
}
