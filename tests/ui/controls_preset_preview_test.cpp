// The before/after preview: the remembered "slideViewHidden" state, the split that follows the
// slider, and holding a finger on the view.
#include "gpu/Image.h"
#include "gpu/ImageView.h"
#include "platform/UserDefaults.h"
#include "ui/controls/LayerEffect.h"
#include "ui/controls/PresetImagePreview.h"

#include <QTest>
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace kiplo;

namespace {

// SetUp() installs the manual scheduler before a preview exists, so delayed steps wait for
// advance(), while fades are completed with finishAnimations(). The stored state is read inside
// make(), so a test that needs a certain start writes the key first.
class PresetPreview : public ::testing::Test {
protected:
    void SetUp() override { kiplo::testing::useManualScheduler(); }

    std::unique_ptr<PresetImagePreview> make()
    {
        // The numbers in the tests rest on this size: half of the width is a 150 point mask, and
        // the handle travels 300 − 2 = 298 points.
        auto preview = std::make_unique<PresetImagePreview>();
        preview->resize(300, 200);
        preview->show();
        return preview;
    }
    static std::optional<bool> stored()
    {
        // Empty means that nothing has been stored, which is different from a stored false: the
        // first leads to a hidden slider, the second to a shown one.
        return UserDefaults::standard().optionalBool(PresetImagePreview::slideViewHiddenKey);
    }
    static std::optional<QRectF> beforeMask(PresetImagePreview& p) { return LayerEffect::of(p.beforeImageView())->mask(); }
};

} // namespace

TEST_F(PresetPreview, FirstUseHidesTheSliderAndRemembersIt)
{
    // The capture has to exist before make(), because the messages checked below are logged while
    // the preview is being set up.
    kiplo::testing::LogCapture log;
    auto p = make();
    EXPECT_EQ(stored(), true);
    EXPECT_TRUE(p->isSlideViewHidden());
    p->finishAnimations();
    EXPECT_EQ(p->beforeAlpha(), 0) << "only the after image shows";
    EXPECT_EQ(p->sliderAlpha(), 0);
    EXPECT_TRUE(log.contains("PresetImagePreview setupViews"));
    EXPECT_TRUE(log.contains("loadSlideViewHiddenState isHidden : true"));
    // The stacking: after at the bottom, before over it, the slider on top.
    const QObjectList& children = p->children();
    // Qt paints sibling widgets in the order of the children list, so a higher index lies further
    // up.
    EXPECT_LT(children.indexOf(p->afterImageView()), children.indexOf(p->beforeImageView()));
    EXPECT_LT(children.indexOf(p->beforeImageView()), children.indexOf(p->slideView()));
    EXPECT_EQ(p->beforeImageView()->cornerRadius(), 12);
    EXPECT_EQ(p->afterImageView()->contentMode(), gpu::ContentMode::AspectFill);
}

TEST_F(PresetPreview, StoredFalseShowsTheSplitHalfASecondLater)
{
    UserDefaults::standard().set(PresetImagePreview::slideViewHiddenKey, Value(false));
    kiplo::testing::LogCapture log;
    auto p = make();
    EXPECT_FALSE(p->isSlideViewHidden());
    EXPECT_FALSE(p->maskRatio());
    // The two steps close in on the delay: at 0.49 s there is still no split, and at 0.50 s it
    // appears at 0.5, which is a mask of 0.5 × 300 = 150 points.
    kiplo::testing::advance(0.49);
    EXPECT_FALSE(p->maskRatio());
    kiplo::testing::advance(0.01);
    EXPECT_EQ(p->maskRatio(), 0.5);
    EXPECT_EQ(beforeMask(*p), QRectF(0, 0, 150, 200));
    EXPECT_TRUE(log.contains("sliderPositionDidChange : 0.5"));
    EXPECT_TRUE(log.contains("loadSlideViewHiddenState isHidden : false"));
}

TEST_F(PresetPreview, SplitReturnsWhereItWasAfterHidingAndShowing)
{
    auto p = make();
    // Showing changes the flag and the stored value at once, before the fade has run. Hiding,
    // further down, changes both when its fade ends.
    p->toggleSlideView();
    EXPECT_EQ(stored(), false) << "stored at once";
    EXPECT_FALSE(p->isSlideViewHidden());
    p->finishAnimations();
    EXPECT_EQ(p->beforeAlpha(), 1);
    EXPECT_EQ(p->sliderAlpha(), 1);

    // Drag the handle from the middle to 0.3 of its travel (300 − 2 points).
    RatioSliderView* slider = p->slideView();
    // The drag counts by movement, so cutting the centre to a whole number does no harm. −60 over
    // a travel of 298 is −0.201, and 0.5 − 0.201 = 0.299, within the tolerance around 0.3.
    const int x = int(slider->handleCenterX());
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, {x, 100});
    QTest::mouseMove(slider, {x - 30, 100});
    QTest::mouseMove(slider, {x - 60, 100});
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, {x - 60, 100});
    EXPECT_NEAR(p->lastMaskRatio(), 0.3, 0.005);
    // The mask is a share of the full width of 300, not of the travel of 298.
    EXPECT_NEAR(beforeMask(*p)->width(), 300 * p->lastMaskRatio(), 1e-9);

    // Hiding first widens the mask to the whole view, so that the before image fades out in full.
    // lastMaskRatio() keeps the dragged position, and the next toggle brings the split back to it.
    p->toggleSlideView();
    EXPECT_EQ(p->maskRatio(), 1.0);
    EXPECT_FALSE(p->isSlideViewHidden()) << "hidden once the fade ends";
    EXPECT_EQ(stored(), false);
    p->finishAnimations();
    EXPECT_TRUE(p->isSlideViewHidden());
    EXPECT_EQ(stored(), true);

    p->toggleSlideView();
    EXPECT_NEAR(*p->maskRatio(), 0.3, 0.005);
}

TEST_F(PresetPreview, DraggingWhileHiddenIsIgnored)
{
    auto p = make();
    // Calling panChanged() directly skips the mouse handling, so this checks that the preview
    // itself drops a move while hidden: the remembered ratio stays at 0.5 and no mask appears.
    p->slideView()->panChanged(-60);
    EXPECT_EQ(p->lastMaskRatio(), 0.5);
    EXPECT_FALSE(p->maskRatio());
}

TEST_F(PresetPreview, InterruptedFadeStillEndsHiddenAsStored)
{
    UserDefaults::standard().set(PresetImagePreview::slideViewHiddenKey, Value(false));
    auto p = make();
    p->toggleSlideView(); // start hiding: the slider counts as shown until the fade ends
    // The press comes while the fade out is still running. The hold replaces that fade, yet the
    // hidden flag and the stored value must still be settled, or the slider would count as shown
    // while being invisible.
    QTest::mousePress(p.get(), Qt::LeftButton, Qt::NoModifier, {40, 100});
    kiplo::testing::advance(0.15); // a long press takes over the fade
    EXPECT_TRUE(p->isSlideViewHidden());
    EXPECT_EQ(stored(), true);
    QTest::mouseRelease(p.get(), Qt::LeftButton, Qt::NoModifier, {40, 100});
    p->finishAnimations();
    EXPECT_EQ(p->sliderAlpha(), 0) << "hidden and invisible agree";
    EXPECT_EQ(p->beforeAlpha(), 0);
}

TEST_F(PresetPreview, HoldingAFingerSwapsTheImages)
{
    struct Case {
        const char* name;
        bool sliderShown;
        double beforeWhileHeld, sliderWhileHeld, beforeAfter, sliderAfter;
    };
    const Case cases[] = {
        {"slider hidden: the before image while held", false, 1, 0, 0, 0},
        {"slider shown: the after image in full while held", true, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key stores "hidden" while the case says "shown", hence the negation.
        UserDefaults::standard().set(PresetImagePreview::slideViewHiddenKey, Value(!c.sliderShown));
        auto p = make();
        // The opening fade is completed first, so the values read later come from the hold alone.
        p->finishAnimations();
        QTest::mousePress(p.get(), Qt::LeftButton, Qt::NoModifier, {40, 100});
        kiplo::testing::advance(0.15);
        p->finishAnimations();
        EXPECT_EQ(p->beforeAlpha(), c.beforeWhileHeld);
        EXPECT_EQ(p->sliderAlpha(), c.sliderWhileHeld);
        QTest::mouseRelease(p.get(), Qt::LeftButton, Qt::NoModifier, {40, 100});
        p->finishAnimations();
        EXPECT_EQ(p->beforeAlpha(), c.beforeAfter);
        EXPECT_EQ(p->sliderAlpha(), c.sliderAfter);
    }
}

TEST_F(PresetPreview, ShortPressesAndMovingPressesAreNoLongPress)
{
    auto p = make();
    p->finishAnimations();
    QTest::mousePress(p.get(), Qt::LeftButton, Qt::NoModifier, {40, 100});
    // The press lasts 0.1 s, short of the 0.15 s that starts a hold in the tests above. The second
    // 0.1 s passes 0.15 s counted from the press, so a timer that the release failed to cancel
    // would show up here.
    kiplo::testing::advance(0.1);
    QTest::mouseRelease(p.get(), Qt::LeftButton, Qt::NoModifier, {40, 100});
    kiplo::testing::advance(0.1);
    p->finishAnimations();
    EXPECT_EQ(p->beforeAlpha(), 0);

    QTest::mousePress(p.get(), Qt::LeftButton, Qt::NoModifier, {40, 100});
    // A move of 30 points ends the wait for a hold, so even 0.2 s with the button down leaves the
    // before image hidden.
    QTest::mouseMove(p.get(), {70, 100});
    kiplo::testing::advance(0.2);
    p->finishAnimations();
    EXPECT_EQ(p->beforeAlpha(), 0);
    QTest::mouseRelease(p.get(), Qt::LeftButton, Qt::NoModifier, {70, 100});
}

TEST_F(PresetPreview, BeforeImageIsLoggedAndTheBlurMaskIsPreparedLater)
{
    kiplo::testing::LogCapture log;
    auto p = make();
    p->setBeforeImage(gpu::Image::solid({1, 0, 0, 1}, {64, 48}));
    EXPECT_TRUE(log.contains("setBeforeImage image : <Image: extent [0 0 64 48]>"));
    EXPECT_EQ(p->beforeImageView()->image().width(), 64);
    // The image is in place at once, but the blur mask is built later, so code that uses
    // blurMaskView() must expect null until then.
    EXPECT_EQ(p->blurMaskView(), nullptr);
    kiplo::testing::advance(0.3);
    ASSERT_NE(p->blurMaskView(), nullptr);
    // The mask's height comes from the blur view's width, at 4/3 of it, and not from the 64 × 48
    // image.
    EXPECT_EQ(p->blurMaskView()->height(), p->blurView()->width() * 4 / 3);
    EXPECT_EQ(p->gradientLayer().stops().size(), 3);
}

TEST_F(PresetPreview, SplitShowsBeforeOnTheLeftAndAfterOnTheRight)
{
    UserDefaults::standard().set(PresetImagePreview::slideViewHiddenKey, Value(false));
    auto p = make();
    p->setBeforeImage(gpu::Image::solid({1, 0, 0, 1}, {300, 200}));
    p->afterImageView()->setImage(gpu::Image::solid({0, 0, 1, 1}, {300, 200}));
    // The main queue is run on each poll because the images get ready in the background. Grabbing
    // before both views show their current image could catch an empty one.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] {
        kiplo::testing::runMainQueue();
        return p->beforeImageView()->showsCurrentImage() && p->afterImageView()->showsCurrentImage();
    }));
    // The stored false makes the split appear after half a second. The sampled points at 60 and
    // 240 lie 90 points to either side of the handle at 150.
    kiplo::testing::advance(0.5);
    const QImage split = p->grab().toImage();
    EXPECT_GT(qRed(split.pixel(60, 100)), 200) << "before, left of the handle";
    EXPECT_LT(qBlue(split.pixel(60, 100)), 50);
    EXPECT_GT(qBlue(split.pixel(240, 100)), 200) << "after, right of the handle";
    EXPECT_LT(qRed(split.pixel(240, 100)), 50);

    p->toggleSlideView();
    p->finishAnimations();
    const QImage hidden = p->grab().toImage();
    EXPECT_GT(qBlue(hidden.pixel(60, 100)), 200) << "only the after image with the slider hidden";
    EXPECT_LT(qRed(hidden.pixel(60, 100)), 50);
}

TEST_F(PresetPreview, SplitLiesUnderTheHandleLine)
{
    UserDefaults::standard().set(PresetImagePreview::slideViewHiddenKey, Value(false));
    auto p = make();
    kiplo::testing::advance(0.5);
    RatioSliderView* slider = p->slideView();
    struct Case {
        const char* name;
        double dx;
        double ratio;
    };
    // From the middle, 149 points into the travel, the move to 0.33 × 298 = 98.34 is −50.66
    // points. Moves of ±1000 go past the ends and are held at 0 and 1.
    const Case cases[] = {
        {"far past the left edge", -1000, 0},
        {"a third of the way", 0.33 * 298 - 149, 0.33},
        {"far past the right edge", 1000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A pan counts from the current position, so without this reset a case would start where
        // the one before it ended.
        slider->setRatio(0.5);
        slider->panChanged(c.dx);
        EXPECT_NEAR(p->lastMaskRatio(), c.ratio, 1e-9);
        const QRectF mask = *beforeMask(*p);
        // The mask is scaled to 300 and the travel is 298, so the two can part by about a point
        // near the ends, which the tolerance allows.
        EXPECT_NEAR(mask.right(), slider->handleCenterX(), 1.0) << "the before image ends at the line";
    }
}
