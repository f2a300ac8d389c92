// The permissions page: polling timing, completion once, layout switches, requests and the
// settings path.
#include "onboarding/PermissionStates.h"
#include "onboarding/PermissionViews.h"
#include "onboarding/PermissionsPageView.h"
#include "platform/Desktop.h"
#include "platform/MainQueue.h"
#include "ui/controls/Animation.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>
#include <memory>

#include "ScreenTestSupport.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;
namespace PS = kiplo::PermissionStatus;

namespace {

// Runs the page on a manual clock. Each test states its times in seconds on that clock, and the
// completion callback records how often and when it was called.
class PermissionsPageTest : public ::testing::Test {
protected:
    void SetUp() override { scheduler_ = useManualScheduler(); }

    // Builds and shows the page at phone size in the portrait layout.
    PermissionsPageView& showPage(std::optional<SizeClass> sizeClass = SizeClass::regular)
    {
        // The callback writes into the fixture, so a call from a page that should have gone quiet
        // still shows up in the count.
        page_ = std::make_unique<PermissionsPageView>([this] {
            ++completions_;
            completionTimes_.push_back(MainQueue::now());
        });
        // Set before the page is shown, so the first wait already belongs to the chosen layout and
        // is not restarted by a switch.
        page_->setVerticalSizeClass(sizeClass);
        showAtPhoneSize(page_.get());
        return *page_;
    }
    // Moves the clock to `t` seconds after the start of the test.
    void at(double t) { advance(t - scheduler_->now()); }

    // at() turns an absolute target into a step by subtracting now(), so the targets within a test
    // have to increase.
    std::shared_ptr<ManualScheduler> scheduler_;
    std::unique_ptr<PermissionsPageView> page_;
    int completions_ = 0;
    std::vector<double> completionTimes_;
};

} // namespace

// The four seconds are a 3.0 s wait after appearing, a first polling step at 3.5 and a 0.5 s delay
// before the callback. Limited access counts as granted for photos, while restricted does not
// count.
TEST_F(PermissionsPageTest, CompletesFourSecondsAfterAppearingOnlyWhenAllCountAsGranted)
{
    struct Case {
        const char* name;
        int camera, microphone, photo;
        bool completes;
    };
    const Case cases[] = {
        {"all authorised", PS::authorized, PS::authorized, PS::authorized, true},
        {"limited photo access", PS::authorized, PS::authorized, PS::limited, true},
        {"restricted camera", PS::restricted, PS::authorized, PS::authorized, false},
        {"restricted photo library", PS::authorized, PS::authorized, PS::restricted, false},
        {"denied microphone", PS::authorized, PS::denied, PS::authorized, false},
        {"undetermined camera", PS::notDetermined, PS::authorized, PS::limited, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through the whole loop, so the counters are cleared by hand for each
        // case.
        completions_ = 0;
        completionTimes_.clear();
        setPermissionStates(c.camera, c.microphone, c.photo);
        // The clock runs on from case to case, so times are measured from here and not from zero.
        const double start = scheduler_->now();
        auto& page = showPage();
        at(start + 3.99);
        EXPECT_EQ(completions_, 0) << "nothing before the first polling step and its 0.5 s";
        // Long enough for many more polling steps, so a repeated completion or a wrong late one
        // would be counted.
        at(start + 30);
        if (c.completes) {
            // Has to be an ASSERT, because the next line reads the first recorded time.
            ASSERT_EQ(completions_, 1);
            EXPECT_NEAR(completionTimes_[0] - start, 4.0, 1e-9);
            EXPECT_TRUE(page.isTransitioning());
            EXPECT_FALSE(page.isPolling());
        } else {
            EXPECT_EQ(completions_, 0);
            EXPECT_TRUE(page.isPolling()) << "polling goes on while something is missing";
        }
        // Deletes the page before the next case, so its timers cannot add to that case's count.
        page_.reset();
    }
}

TEST_F(PermissionsPageTest, CompletionIsCalledOnceEvenWhenLaterStepsFindAllGranted)
{
    grantAll();
    auto& page = showPage();
    // The first step falls exactly here. It starts the transition, and the callback is due at 4.0.
    at(3.5);
    EXPECT_TRUE(page.isTransitioning());
    // Further steps forced by hand, and a restart of polling, find everything granted again.
    page.checkPermissions();
    page.startStatusPolling();
    // A fresh wait begun at 3.5 would complete at 7.5, so 20 leaves ample time for a second call
    // to appear.
    at(20);
    EXPECT_EQ(completions_, 1);
}

TEST_F(PermissionsPageTest, GrantsWithinTheWaitShowAtOnceButCompletionWaitsForTheFirstStep)
{
    setPermissionStates(PS::notDetermined, PS::notDetermined, PS::notDetermined);
    auto& page = showPage();
    // Inside the 3.0 s wait, so what changes below comes from the requests and not from a polling
    // step.
    at(1.0);
    for (int i = 0; i < 3; ++i) {
        auto* row = page.row(i);
        ASSERT_TRUE(row->showsButton());
        EXPECT_EQ(row->button()->text(), "CONTINUE");
        QTest::mouseClick(row->button(), Qt::LeftButton);
    }
    // The answers are looked at after the main queue has run. The clock stays at 1.0 meanwhile.
    runMainQueue();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(page.row(i)->showsCheckmark()) << i;
        EXPECT_FALSE(page.row(i)->showsButton()) << i;
        // The items belong to the landscape layout, which is not current here, yet they are
        // updated along with the rows.
        EXPECT_TRUE(page.item(i)->showsCheckmark()) << i;
    }
    // Comparing the whole list checks the order of the clicks and also that no permission was
    // asked for twice.
    const auto asked = Permissions::shared().requests();
    EXPECT_EQ(asked, (std::vector<PermissionKind>{PermissionKind::camera, PermissionKind::microphone,
                                                  PermissionKind::photoLibrary}));
    // Grants made at 1.0 do not shorten the wait: completion still comes at 4.0.
    at(3.99);
    EXPECT_EQ(completions_, 0);
    at(4.0);
    EXPECT_EQ(completions_, 1);
}

TEST_F(PermissionsPageTest, ALayoutSwitchRestartsTheWaitAndLeavesNoTimerOfTheOldLayout)
{
    grantAll();
    auto& page = showPage();
    EXPECT_EQ(page.currentLayout(), page.portraitLayout());
    // Polling began at 3.0 and its first step is due at 3.5, so the page is polling but has not
    // yet found anything.
    at(3.2);
    ASSERT_TRUE(page.isPolling());

    // The switch at 3.2 begins a new wait that ends at 6.2, which is why there is still no polling
    // at 6.1.
    page.setVerticalSizeClass(SizeClass::compact);
    EXPECT_TRUE(page.isLandscape());
    EXPECT_EQ(page.currentLayout(), page.landscapeLayout());
    EXPECT_FALSE(page.isPolling()) << "the portrait layout's timer stops with it";
    at(6.1);
    EXPECT_EQ(completions_, 0) << "the old timer would have completed at 4.0";
    EXPECT_FALSE(page.isPolling());

    // Back and forth again before the new wait ends: each switch restarts the 3.0 s.
    page.setVerticalSizeClass(SizeClass::regular);
    at(6.15);
    page.setVerticalSizeClass(SizeClass::compact);
    // The last switch was at 6.15, and 6.15 + 3.0 + 0.5 + 0.5 = 10.15. Leftover waits from the
    // switches at 3.2 and 6.1 would have completed at 7.2 and 10.1, so this moment rules out both.
    at(10.14);
    EXPECT_EQ(completions_, 0);
    at(10.15);
    EXPECT_EQ(completions_, 1);
    at(30);
    EXPECT_EQ(completions_, 1);
}

TEST_F(PermissionsPageTest, NoSizeClassAndRegularUseThePortraitLayout)
{
    // With no class given the page judges by its own size, and the phone size is portrait.
    auto& page = showPage(std::nullopt);
    EXPECT_FALSE(page.isLandscape());
    EXPECT_EQ(page.currentLayout(), page.portraitLayout());
    page.resize(844, 390);
    EXPECT_EQ(page.currentLayout(), page.landscapeLayout()) << "a short landscape page is compact";
    // The page is still 844 by 390 here, so the change of layout comes from the class alone.
    page.setVerticalSizeClass(SizeClass::regular);
    EXPECT_EQ(page.currentLayout(), page.portraitLayout()) << "the environment's class wins";
}

TEST_F(PermissionsPageTest, LeavingTheScreenStopsPollingAndCancelsThePendingStart)
{
    grantAll();
    auto& page = showPage();
    at(1.0);
    page.hide(); // while the start is pending
    // The cancelled start was due at 3.0, so by now it would have left the page polling.
    at(5.0);
    EXPECT_FALSE(page.isPolling());
    page.startStatusPolling();
    EXPECT_FALSE(page.isPolling()) << "polling only runs while the page is on screen";

    page.show();
    // Shown again at 5.0, the page waits the full 3.0 s and starts polling at 8.0. The first step
    // at 8.5 has not happened yet.
    at(8.1);
    ASSERT_TRUE(page.isPolling());
    page.hide(); // while polling
    EXPECT_FALSE(page.isPolling());
    at(20.0);
    EXPECT_EQ(completions_, 0);

    page.show();
    // Reappearing at 20.0 begins the whole sequence afresh, so completion falls at 20.0 + 4.0.
    at(23.99);
    EXPECT_EQ(completions_, 0);
    at(24.0);
    EXPECT_EQ(completions_, 1);
}

TEST_F(PermissionsPageTest, AWindowSmallerThanTheLayoutScrollsItInsteadOfCrushingIt)
{
    struct Case {
        const char* name;
        QSize window;
        SizeClass sizeClass;
    };
    const Case cases[] = {
        {"phone", {390, 844}, SizeClass::regular},
        {"small phone", {320, 568}, SizeClass::regular},
        {"short landscape", {520, 300}, SizeClass::compact},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing is granted, so all three controls have a button to measure. The denied
        // microphone also brings up the settings button in portrait.
        setPermissionStates(PS::notDetermined, PS::denied, PS::restricted);
        // Placed like a presented screen: its geometry is set, whatever its minimum size.
        QWidget host;
        host.resize(c.window);
        // The host is the parent and deletes the page at the end of each pass.
        auto* page = new PermissionsPageView([] {}, &host);
        page->setVerticalSizeClass(c.sizeClass);
        page->setGeometry(host.rect());
        host.show();
        // Sizes and positions are meaningful once the pending layout work has run.
        pumpEvents();
        ASSERT_EQ(page->isLandscape(), c.sizeClass == SizeClass::compact);
        std::vector<QWidget*> blocks;
        for (int i = 0; i < 3; ++i) {
            // The two branches have different pointer types, so one is cast to the shared base to
            // give the expression a type.
            PermissionControlView* control = page->isLandscape() ? static_cast<PermissionControlView*>(page->item(i))
                                                                 : page->row(i);
            QPushButton* button = control->button();
            ASSERT_TRUE(button->isVisible());
            EXPECT_GE(button->width(), button->sizeHint().width()) << i << ": the button label is whole";
            EXPECT_GE(button->height(), button->sizeHint().height()) << i;
            blocks.push_back(control);
        }
        if (!page->isLandscape())
            blocks.push_back(page->settingsButton());
        // Compares neighbours in page order. Writing i + 1 < size() avoids the unsigned wrap that
        // size() - 1 would give on an empty list.
        for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
            // Blocks may sit in different parents, so both rectangles are mapped to page
            // coordinates before they are compared.
            const QRect a(blocks[i]->mapTo(page, QPoint()), blocks[i]->size());
            const QRect b(blocks[i + 1]->mapTo(page, QPoint()), blocks[i + 1]->size());
            EXPECT_FALSE(a.intersects(b)) << i << " overlaps the next";
        }
    }
}

TEST_F(PermissionsPageTest, DeletingThePageWhilePollingStopsEverything)
{
    grantAll();
    showPage();
    // Between the step at 3.5, which found everything granted, and the callback due at 4.0.
    at(3.6); // completion pending
    page_.reset();
    at(10);
    EXPECT_EQ(completions_, 0);
}

TEST_F(PermissionsPageTest, RefusedOrRestrictedControlsOpenTheSettingsInsteadOfAsking)
{
    struct Case {
        const char* name;
        int status;
        bool asks;
        const char* label;
    };
    // Restricted is the odd case: its label is CONTINUE like an undetermined permission, but a
    // click opens the settings like a denied one.
    const Case cases[] = {
        {"not determined", PS::notDetermined, true, "CONTINUE"},
        {"restricted", PS::restricted, false, "CONTINUE"},
        {"denied", PS::denied, false, "SETTINGS"},
    };
    writeConfiguration(R"({"permissions.settingsUrl": "settings://privacy"})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened addresses are recorded outside the page and would otherwise carry over from the
        // previous case.
        Desktop::clearOpenedUrls();
        setPermissionStates(PS::authorized, c.status, PS::authorized);
        auto& page = showPage();
        // The request list is shared between the cases, so the test looks for growth and not for a
        // fixed size.
        const auto askedBefore = Permissions::shared().requests().size();
        auto* row = page.row(1);
        EXPECT_EQ(row->button()->text(), c.label);
        QTest::mouseClick(row->button(), Qt::LeftButton);
        runMainQueue();
        EXPECT_EQ(Permissions::shared().requests().size() > askedBefore, c.asks);
        EXPECT_EQ(Desktop::openedUrls().size(), c.asks ? 0u : 1u);
        if (!c.asks) {
            EXPECT_EQ(Desktop::openedUrls()[0], "settings://privacy");
        }
        page_.reset();
    }
}

TEST_F(PermissionsPageTest, WithoutASettingsAddressThePageExplainsWhatToDo)
{
    setPermissionStates(PS::denied, PS::authorized, PS::authorized);
    auto& page = showPage();
    // isHidden() reads the label's own flag, so the result does not depend on whether its parents
    // are on screen.
    EXPECT_TRUE(page.settingsNote()->isHidden());
    QTest::mouseClick(page.settingsButton(), Qt::LeftButton);
    runMainQueue();
    EXPECT_TRUE(Desktop::openedUrls().empty());
    EXPECT_FALSE(page.settingsNote()->isHidden());
    EXPECT_TRUE(page.settingsNote()->text().contains("privacy settings"));

    // Once the permission is allowed outside, the note goes with the next refresh.
    grantAll();
    // Called directly, so the note's removal is checked without moving the clock to a polling
    // step.
    page.refreshPermissionStates();
    EXPECT_TRUE(page.settingsNote()->isHidden());
}

TEST_F(PermissionsPageTest, AnUnopenableSettingsAddressAlsoExplains)
{
    writeConfiguration(R"({"permissions.settingsUrl": "settings://privacy"})");
    // An opener that returns false stands for a desktop that refuses the address. The attempt is
    // still recorded, so one opened address and a visible note go together.
    Desktop::setOpener([](const QString&) { return false; });
    setPermissionStates(PS::denied, PS::authorized, PS::authorized);
    auto& page = showPage();
    page.openAppSettings();
    runMainQueue();
    EXPECT_EQ(Desktop::openedUrls().size(), 1u);
    EXPECT_FALSE(page.settingsNote()->isHidden());
}

TEST_F(PermissionsPageTest, OpenSettingsButtonOnlyInPortraitAndOnlyWhileSomethingIsDenied)
{
    struct Case {
        const char* name;
        int camera, microphone, photo;
        bool shown;
    };
    const Case cases[] = {
        {"nothing denied", PS::notDetermined, PS::authorized, PS::limited, false},
        {"restricted is not denied", PS::restricted, PS::restricted, PS::restricted, false},
        {"photo library denied", PS::authorized, PS::authorized, PS::denied, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setPermissionStates(c.camera, c.microphone, c.photo);
        auto& page = showPage();
        // isVisible() also takes the parents into account, so it turns false when the portrait
        // layout holding the button is hidden.
        EXPECT_EQ(page.settingsButton()->isVisible(), c.shown);
        page.setVerticalSizeClass(SizeClass::compact);
        EXPECT_FALSE(page.settingsButton()->isVisible()) << "the landscape layout has no settings button";
        page_.reset();
    }
}

TEST_F(PermissionsPageTest, ARefusedPromptTurnsTheControlIntoSettings)
{
    setPermissionStates(PS::notDetermined, PS::authorized, PS::authorized);
    // Sets the answer in advance: the click below asks for the camera and gets a refusal.
    Permissions::shared().setRequestAnswerForTesting(PermissionKind::camera, PS::denied);
    auto& page = showPage();
    EXPECT_FALSE(page.settingsButton()->isVisible());
    QTest::mouseClick(page.row(0)->button(), Qt::LeftButton);
    runMainQueue();
    EXPECT_EQ(page.states().camera, PS::denied);
    EXPECT_EQ(page.row(0)->button()->text(), "SETTINGS");
    // The hidden landscape item follows the new state too, so a later layout switch would show the
    // right label.
    EXPECT_EQ(page.item(0)->button()->text(), "SETTINGS");
    EXPECT_TRUE(page.settingsButton()->isVisible());
}

TEST_F(PermissionsPageTest, AppearingFadesAndGrowsTheContentIn)
{
    auto& page = showPage();
    // One 0.6 s ease-out, as the platform eases out.
    auto* fade = page.findChild<QVariantAnimation*>();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 600);
    const QEasingCurve easeOut = AnimationCurve::easeOut(0.6).curve();
    // The curves are compared by their values at three points of progress, not by their type.
    for (double t : {0.25, 0.5, 0.75})
        EXPECT_NEAR(fade->easingCurve().valueForProgress(t), easeOut.valueForProgress(t), 1e-3) << t;
    // The manual clock is not moved here. The event loop is pumped for up to 5 s until the opacity
    // and the scale have both reached 1.0.
    EXPECT_TRUE(pumpUntil([&] { return page.viewOpacity() == 1.0 && page.logoScale() == 1.0; }, std::chrono::seconds(5)));
}
