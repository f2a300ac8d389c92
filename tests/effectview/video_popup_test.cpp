// The popup column: its frame in the host, the slide in and out through the navigator's custom
// presentation with the dimming view fading alongside, the close button 0.3 s after it loads, a
// tap beside it dismissing it, a press held beside it reaching the video editor's hold hook, and
// all of it without a current editor; driven by real events on a shown window.
#include "effectview/video/KiploRND_VideoProcessor.h"
#include "effectview/video/VideoEditorPopupView.h"
#include "platform/ui/Navigator.h"
#include "ui/util/ViewAlpha.h"

#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::testing;

namespace {

class Popup : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(852, 400);
        navigator = std::make_unique<Navigator>(&host);
    }
    void TearDown() override
    {
        // The hooks are static and outlive a test, while the lambdas set here capture locals of
        // the test body by reference. Left in place, they would be called in a later test with
        // those locals gone.
        KiploRND_VideoEditor_Current::setVideoViewLongPressed({});
        KiploRND_VideoEditor_Current::setLayoutAnimated({});
    }
    bool arrived(VideoEditorPopupView* popup) const
    {
        // The resting place of the column: 220 wide at the right edge of the 852 wide host, so x =
        // 852 - 220 = 632, at the full height of 400. Returns false if the slide does not get
        // there in time.
        return pumpUntil([&] { return popup->geometry() == QRect(632, 0, 220, 400); });
    }
    // Declared before the navigator, which is given a pointer to it: members are destroyed in
    // reverse order, so the navigator goes first.
    QWidget host;
    std::unique_ptr<Navigator> navigator;
};

} // namespace

TEST_F(Popup, TheColumnSlidesInAtTheRightEdgeWithItsPanelAndCloseButton)
{
    CustomPresentationController controller(*navigator);
    EXPECT_EQ(controller.frameOfPresentedView(host), QRect(632, 0, 220, 400));
    EXPECT_FALSE(controller.hasDimmingView()) << "made on first use";
    // The same 0.3 seconds for presenting (true) and dismissing (false).
    for (bool presenting : {true, false})
        EXPECT_EQ(controller.animator(presenting)->transitionDuration(), 0.3) << "in and out alike";

    ASSERT_TRUE(showWindow(&host));
    auto* panel = new QWidget;
    auto* popup = VideoEditorPopupView::present(*navigator, panel);
    EXPECT_EQ(VideoEditorPopupView::current(), popup);
    // The button is not there right after presenting, so anything using it has to wait for it, as
    // the pumpUntil below does.
    EXPECT_EQ(popup->closeButton(), nullptr);
    EXPECT_GT(popup->x(), 632) << "starts beside the host's right edge";
    ASSERT_TRUE(arrived(popup));
    EXPECT_EQ(panel->parentWidget(), popup);
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 220, 400));
    ASSERT_TRUE(pumpUntil([&] { return popup->closeButton() != nullptr; }));
    // Goes through QRectF because QRect::center() rounds to whole pixels. The button is centred on
    // half of the column's 400.
    EXPECT_EQ(QRectF(popup->closeButton()->geometry()).center().y(), 200);
    // A margin of 20 on the right. QRect::right() is the last column inside the button, hence the
    // further 1: 220 - 20 - 1 = 199.
    EXPECT_EQ(popup->closeButton()->geometry().right(), 220 - 20 - 1);

    // Painted: black column, the host's own colour beside it.
    const QImage painted = paintedWindow(&host);
    // The patch runs from x = 640 to 659, inside the column that starts at 632 and near its top,
    // away from the button at mid height.
    EXPECT_LT(meanColor(painted, QRect(640, 10, 20, 20)).luma(), 5);

    // The click goes to the host at the button's place, mapped from the popup's coordinates, so it
    // has to find its way to the button as a real one would.
    click(&host, popup->mapTo(&host, popup->closeButton()->geometry().center()));
    // The popup leaves the navigator's stack at once, while the widget itself lives on until it
    // has slid out; that is why the next check waits.
    EXPECT_FALSE(navigator->isPresented(popup));
    ASSERT_TRUE(pumpUntil([&] { return VideoEditorPopupView::current() == nullptr; })) << "gone, not kept";
    EXPECT_EQ(navigator->presentedCount(), 0);
}

TEST_F(Popup, ATapBesideTheColumnDismissesItAndTheEditorLaysOutAgain)
{
    int layouts = 0;
    KiploRND_VideoEditor_Current::setLayoutAnimated([&] { ++layouts; });
    ASSERT_TRUE(showWindow(&host));
    auto* popup = VideoEditorPopupView::present(*navigator, nullptr);
    ASSERT_TRUE(arrived(popup));
    // The raw pointer dangles once the popup is deleted. A QPointer turns null at that moment, so
    // it can be asked afterwards.
    const QPointer<VideoEditorPopupView> watched(popup);
    // x = 100 is well to the left of the column's edge at 632, so the tap lands beside it.
    click(&host, {100, 200});
    EXPECT_FALSE(navigator->isPresented(popup));
    EXPECT_EQ(layouts, 1);
    ASSERT_TRUE(pumpUntil([&] { return watched.isNull(); }));

    // Without a current editor it is dismissed all the same.
    KiploRND_VideoEditor_Current::setLayoutAnimated({});
    // A null panel is accepted; this test needs just the column.
    auto* second = VideoEditorPopupView::present(*navigator, nullptr);
    ASSERT_TRUE(arrived(second));
    click(&host, {100, 200});
    EXPECT_EQ(navigator->presentedCount(), 0);
}

TEST_F(Popup, APressHeldBesideTheColumnReachesTheEditorsHoldHook)
{
    std::vector<VideoHoldPhase> phases;
    KiploRND_VideoEditor_Current::setVideoViewLongPressed([&](VideoHoldPhase p) { phases.push_back(p); });
    ASSERT_TRUE(showWindow(&host));
    auto* popup = VideoEditorPopupView::present(*navigator, nullptr);
    ASSERT_TRUE(arrived(popup));
    press(&host, {100, 200});
    // A hold is recognised some time after the press, so the first phase has to be waited for.
    ASSERT_TRUE(pumpUntil([&] { return !phases.empty(); }));
    EXPECT_EQ(phases, std::vector<VideoHoldPhase>{VideoHoldPhase::began});
    release(&host, {100, 200});
    // The release reports the end directly, without a wait, and exactly one phase follows the
    // first.
    EXPECT_EQ(phases, (std::vector<VideoHoldPhase>{VideoHoldPhase::began, VideoHoldPhase::ended}));
    EXPECT_TRUE(navigator->isPresented(popup)) << "a hold does not dismiss";

    // No editor: the hold does nothing, and nothing breaks.
    KiploRND_VideoEditor_Current::setVideoViewLongPressed({});
    press(&host, {100, 200});
    // Runs events for 250 ms with the button down, so that the press can count as a hold. The list
    // must still have its two entries afterwards.
    pumpUntil([] { return false; }, std::chrono::milliseconds(250));
    release(&host, {100, 200});
    EXPECT_EQ(phases.size(), 2u);
    EXPECT_TRUE(navigator->isPresented(popup));
}

TEST_F(Popup, TheDimmingViewFadesAlongsideTheTransition)
{
    // Keeps the transition it is given and does not run it, so the test sets the progress by hand
    // and no clock is involved.
    struct Stepper : PresentationAnimator {
        std::shared_ptr<PresentationTransition> running;
        double transitionDuration() const override { return 1; }
        void animateTransition(const std::shared_ptr<PresentationTransition>& t) override { running = t; }
    };
    struct Presentation : CustomPresentationController {
        using CustomPresentationController::CustomPresentationController;
        // Borrowed, since the caller owns the animator. Each call of animator() replaces it, so
        // after dismiss() it points to the animator of the way out and no longer to that of the
        // way in.
        Stepper* last = nullptr;
        std::unique_ptr<PresentationAnimator> animator(bool) override
        {
            auto s = std::make_unique<Stepper>();
            last = s.get();
            return s;
        }
    };
    auto presentation = std::make_shared<Presentation>(*navigator);
    auto* screen = new QWidget;
    bool arrivedCalled = false;
    navigator->present(screen, presentation, QStringLiteral("Column"), [&] { arrivedCalled = true; });
    ASSERT_TRUE(presentation->hasDimmingView());
    QWidget* dimming = presentation->dimmingView();
    EXPECT_EQ(dimming->geometry(), host.rect());
    EXPECT_EQ(alpha(dimming), 0);
    // On the way in the dimming view's alpha equals the progress. The completion callback waits
    // for completeTransition and is not set off by progress.
    presentation->last->running->updateProgress(0.5);
    EXPECT_DOUBLE_EQ(alpha(dimming), 0.5);
    EXPECT_FALSE(arrivedCalled);
    presentation->last->running->completeTransition(true);
    EXPECT_EQ(alpha(dimming), 1);
    EXPECT_TRUE(arrivedCalled);

    bool goneCalled = false;
    navigator->dismiss(screen, [&] { goneCalled = true; });
    EXPECT_EQ(navigator->presentedCount(), 0) << "off the stack at once";
    // On the way out the alpha runs backwards: a progress of 0.25 leaves 1 - 0.25 = 0.75.
    presentation->last->running->updateProgress(0.25);
    EXPECT_DOUBLE_EQ(alpha(dimming), 0.75);
    EXPECT_FALSE(goneCalled);
    presentation->last->running->completeTransition(true);
    EXPECT_TRUE(goneCalled);
    // Hidden at the end, not just faded to nothing, so it no longer stands over the host.
    EXPECT_TRUE(dimming->isHidden());
}
