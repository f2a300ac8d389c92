// The before/after comparison: the sweep's model on the main-queue clock (its one timer, its
// turns, the slider's stop, its weak hold), and the view as painted: the boundary gliding, the
// after image left of it, the slider under the pointer, each image filling the frame on its own.
#include "ai/screens/widgets/AiEdit_BeforeAfterView.h"
#include "ai/screens/widgets/BeforeAfterViewModel.h"

#include "platform/MainQueue.h"

#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include <memory>

#include "PaintedWindow.h"
#include "ai_screens_test_support.h"
#include "TestSupport.h"

namespace kiplo {
namespace {

using namespace testing;

// Tests the before/after comparison at two levels, with time moved by hand through advance(). The
// model tests read the mask position, the timer and the animation told with each change. The view
// tests paint a window and sample pixels, where red stands for the before image, blue for the
// after image and grey for the bare window. The model's position jumps between 0 and 1 while the
// view's drawn position glides after it, so the two are checked separately. Each test installs the
// manual scheduler before making a model or view, so that the timers run on that clock.
const QColor kBefore(200, 40, 40);
const QColor kAfter(40, 60, 200);

std::shared_ptr<BeforeAfterViewModel> bothImages()
{
    return BeforeAfterViewModel::make(solidPhoto({12, 9}, kBefore), solidPhoto({12, 9}, kAfter));
}

TEST(BeforeAfterViewModel, TheSweepTurnsAtOnceAndEveryThreeSecondsOnOneTimer)
{
    auto scheduler = useManualScheduler();
    auto m = bothImages();
    m->startAutoPlay();
    EXPECT_EQ(m->maskPosition.value(), 1) << "turned at once";
    EXPECT_TRUE(m->shouldShowDivider.value());
    EXPECT_TRUE(m->isAutoPlaying.value());
    ASSERT_TRUE(m->animationTimer);
    // This copy keeps the timer reachable after the model lets go of its own, so its validity can
    // still be checked below.
    const auto timer = m->animationTimer;
    m->startAutoPlay();
    EXPECT_EQ(m->animationTimer, timer) << "no second timer";
    EXPECT_EQ(m->maskPosition.value(), 1) << "and no second turn";
    advance(2.99);
    EXPECT_EQ(m->maskPosition.value(), 1);
    // The clock now stands at 3.01 s, just past the turn due at 3 s; the next advance, to 6.01 s,
    // passes the one due at 6 s.
    advance(0.02);
    EXPECT_EQ(m->maskPosition.value(), 0);
    advance(3.0);
    EXPECT_EQ(m->maskPosition.value(), 1);

    // The slider mid-sweep: the sweep ends and the boundary stands where it was put.
    m->setMaskFromSlider(0.3);
    EXPECT_FALSE(m->shouldShowDivider.value());
    EXPECT_FALSE(m->isAutoPlaying.value());
    EXPECT_FALSE(m->animationTimer);
    EXPECT_FALSE(timer->isValid());
    EXPECT_DOUBLE_EQ(m->maskPosition.value(), 0.3);
    // Six seconds would have covered two more turns had the timer lived on.
    advance(6.0);
    EXPECT_DOUBLE_EQ(m->maskPosition.value(), 0.3) << "no tick after the stop";

    // Anything but exactly 0 turns to 0.
    m->setMaskFromSlider(0.5);
    m->startAutoPlay();
    EXPECT_EQ(m->maskPosition.value(), 0);
    m->stopAutoPlay();
    EXPECT_EQ(m->maskPosition.value(), 0);
    EXPECT_FALSE(m->animationTimer);
}

TEST(BeforeAfterViewModel, OnlyTurnsWithBothImagesAndTellsHowEachChangeIsDrawn)
{
    auto scheduler = useManualScheduler();
    // Each image is left out in turn, since either one missing must keep the sweep from starting.
    for (auto m : {BeforeAfterViewModel::make(solidPhoto({4, 4}, kBefore), std::nullopt),
                   BeforeAfterViewModel::make(std::nullopt, solidPhoto({4, 4}, kAfter))}) {
        m->startAutoPlay();
        EXPECT_EQ(m->maskPosition.value(), 0);
        EXPECT_FALSE(m->shouldShowDivider.value());
        EXPECT_FALSE(m->animationTimer);
    }

    auto m = bothImages();
    std::vector<std::optional<AnimationCurve>> told;
    // The animation is read inside the callback because it is set only during delivery. Dropping
    // the first value leaves out the position held at subscription, so the list holds changes
    // alone.
    auto sub = m->maskPosition.subscribeDropFirst([&](double) { told.push_back(m->maskAnimation()); });
    m->startAutoPlay();
    advance(3.0);
    // The mask already stands at 0 after the second turn, yet the stop's own 0 is delivered again
    // before 0.4; filtering out equal values would leave three entries instead of four.
    m->setMaskFromSlider(0.4);
    ASSERT_EQ(told.size(), 4u); // turn, turn, the stop's jump to 0, the slider's value
    EXPECT_EQ(told[0], AnimationCurve::easeInOut(2.0));
    EXPECT_EQ(told[1], AnimationCurve::easeInOut(2.0));
    EXPECT_FALSE(told[2]);
    EXPECT_FALSE(told[3]);
    EXPECT_FALSE(m->maskAnimation()) << "only while the change is delivered";
}

TEST(BeforeAfterViewModel, ATimerOutlivingItsModelTicksIntoNothing)
{
    auto scheduler = useManualScheduler();
    auto m = bothImages();
    m->startAutoPlay();
    // Holding the timer but only a weak pointer to the model shows that the timer does not keep
    // the model alive.
    const auto timer = m->animationTimer;
    std::weak_ptr<BeforeAfterViewModel> weak = m;
    m.reset();
    EXPECT_TRUE(weak.expired()) << "the timer holds the model weakly";
    EXPECT_FALSE(timer->isValid());
    advance(9.0);
    EXPECT_EQ(scheduler->pendingCount(), 0u) << "the lapsed step armed nothing again";
}

// A grey window holding the comparison with 20-point margins.
struct Comparison {
    QWidget window;
    // Owned by the window as its child widget, so it is not deleted here.
    AiEdit_BeforeAfterView* view;
    // The 400 by 300 view plus 20 on every side.
    static constexpr QSize kWindow{440, 340};

    Comparison(std::optional<gpu::PlatformImage> before, std::optional<gpu::PlatformImage> after)
    {
        // The grey fill shows wherever the view paints nothing, such as outside its rounded
        // corners.
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(QColor(128, 128, 128)));
        view = new AiEdit_BeforeAfterView(std::move(before), std::move(after), &window);
        view->setGeometry(20, 20, 400, 300);
    }
    // Cuts the margins away, so pixel coordinates in the tests are the view's own.
    QImage frame() { return paintedWindow(&window).copy(20, 20, 400, 300); }
};

TEST(AiEdit_BeforeAfterView, AtOneSecondTheBoundaryIsHalfWayWithTheResultLeftOfIt)
{
    auto scheduler = useManualScheduler();
    Comparison c(solidPhoto({1200, 900}, kBefore), solidPhoto({1200, 900}, kAfter));
    ASSERT_TRUE(showWindow(&c.window, Comparison::kWindow));
    const auto& m = *c.view->viewModel();
    EXPECT_TRUE(m.isVisible.value());
    EXPECT_EQ(m.maskPosition.value(), 1) << "the model jumps";
    EXPECT_NEAR(c.view->drawnMaskPosition(), 0, 1e-9) << "the view glides";
    EXPECT_TRUE(near(c.frame().pixel(200, 150), kBefore));

    // Half of the 2 s ease-in-out glide gives 0.5, which puts the boundary at 0.5 * 400 = 200; the
    // samples at 196 and 204 lie just either side of the divider.
    advance(1.0);
    EXPECT_NEAR(c.view->drawnMaskPosition(), 0.5, 1e-6);
    const QImage frame = c.frame();
    const int y = 150;
    EXPECT_TRUE(near(frame.pixel(100, y), kAfter)) << "the result left of the boundary";
    EXPECT_TRUE(near(frame.pixel(196, y), kAfter));
    EXPECT_TRUE(near(frame.pixel(204, y), kBefore));
    EXPECT_TRUE(near(frame.pixel(300, y), kBefore)) << "the photo right of it";
    EXPECT_GT(qGray(frame.pixel(199, y)), 240) << "the white divider";
    EXPECT_GT(qGray(frame.pixel(200, y)), 240);
    // Its shadow, black at 30 % blurred by 2: right beside the line the photo is darkened by
    // about a tenth.
    const double shadowed = 1 - double(qRed(frame.pixel(201, y))) / qRed(frame.pixel(300, y));
    // With the photo's red at 200, a darkening of 0.09 means about 182 beside the line.
    EXPECT_NEAR(shadowed, 0.09, 0.015);

    advance(1.0);
    EXPECT_TRUE(near(c.frame().pixel(380, 150), kAfter)) << "all the result at 2 s";
    advance(1.0); // turns back at 3 s
    // At 4 s the glide back is one second old, so the boundary is half way again.
    advance(1.0);
    EXPECT_NEAR(c.view->drawnMaskPosition(), 0.5, 1e-6);
}

TEST(AiEdit_BeforeAfterView, APressOnTheSliderStopsTheSweepUnderThePointer)
{
    auto scheduler = useManualScheduler();
    Comparison c(solidPhoto({1200, 900}, kBefore), solidPhoto({1200, 900}, kAfter));
    ASSERT_TRUE(showWindow(&c.window, Comparison::kWindow));
    // Stops part way through the first glide, so the press has a moving boundary to catch.
    advance(0.7);
    const QRect slider = c.view->sliderRect();
    EXPECT_EQ(slider.width(), 400);
    EXPECT_NEAR(slider.center().y(), 150, 1) << "vertically centred";

    // The 20s are the window margins: 120 of the slider's 400 gives 0.3, and the move to 300 gives
    // 0.75.
    press(&c.window, QPoint(20 + 120, 20 + 150));
    const auto& m = *c.view->viewModel();
    EXPECT_DOUBLE_EQ(m.maskPosition.value(), 0.3);
    EXPECT_FALSE(m.shouldShowDivider.value());
    EXPECT_FALSE(m.animationTimer);
    EXPECT_DOUBLE_EQ(c.view->drawnMaskPosition(), 0.3) << "no glide";
    moveTo(&c.window, QPoint(20 + 300, 20 + 150));
    release(&c.window, QPoint(20 + 300, 20 + 150));
    EXPECT_DOUBLE_EQ(m.maskPosition.value(), 0.75);
    const QImage frame = c.frame();
    EXPECT_TRUE(near(frame.pixel(290, 150), kAfter));
    EXPECT_TRUE(near(frame.pixel(310, 150), kBefore));
    EXPECT_TRUE(near(frame.pixel(299, 150), kAfter)) << "no divider once dragged";

    // Past either edge the boundary stops at the edge.
    drag(&c.window, QPoint(20 + 300, 20 + 150), QPoint(436, 20 + 150), 4, 1);
    // The pointer ends at 436 - 20 = 416, beyond the width of 400, and is held to 1. The next drag
    // ends at 4 - 20 = -16 and is held to 0.
    EXPECT_DOUBLE_EQ(m.maskPosition.value(), 1.0);
    drag(&c.window, QPoint(20 + 300, 20 + 150), QPoint(4, 20 + 150), 4, 1);
    EXPECT_DOUBLE_EQ(m.maskPosition.value(), 0.0);
    c.view->viewModel()->setMaskFromSlider(0.75);

    // Outside the slider's band nothing moves.
    click(&c.window, QPoint(20 + 50, 20 + 10));
    // A press at x 50 inside the band would have given 0.125, so an unchanged 0.75 shows that the
    // click was ignored.
    EXPECT_DOUBLE_EQ(m.maskPosition.value(), 0.75);
}

TEST(AiEdit_BeforeAfterView, HiddenItRestsAndShownAgainItSweepsAgain)
{
    auto scheduler = useManualScheduler();
    Comparison c(solidPhoto({1200, 900}, kBefore), solidPhoto({1200, 900}, kAfter));
    ASSERT_TRUE(showWindow(&c.window, Comparison::kWindow));
    advance(1.0);
    const auto& m = *c.view->viewModel();
    c.view->hide();
    EXPECT_FALSE(m.isVisible.value());
    EXPECT_FALSE(m.animationTimer);
    // Hiding puts the mask back to 0, so the next showing starts again with a turn to 1.
    EXPECT_EQ(m.maskPosition.value(), 0);
    EXPECT_EQ(c.view->drawnMaskPosition(), 0) << "a jump";
    c.view->show();
    EXPECT_EQ(m.maskPosition.value(), 1) << "at once";
    EXPECT_TRUE(m.animationTimer);

    // One image only: no sweep, no divider; the after image alone leaves the frame empty behind it.
    Comparison lone(std::nullopt, solidPhoto({800, 600}, kAfter));
    ASSERT_TRUE(showWindow(&lone.window, Comparison::kWindow));
    EXPECT_FALSE(lone.view->viewModel()->animationTimer);
    // With no sweep the mask stays at 0, which hides the after image entirely and lets the
    // window's grey through.
    EXPECT_TRUE(near(lone.frame().pixel(200, 150), QColor(128, 128, 128)));
}

TEST(AiEdit_BeforeAfterView, ImagesOfOtherShapesEachFillTheRoundedFrame)
{
    auto scheduler = useManualScheduler();
    // A tall before image and a wide after one: each cut to the frame's shape on its own.
    Comparison c(solidPhoto({100, 400}, kBefore), solidPhoto({800, 100}, kAfter));
    ASSERT_TRUE(showWindow(&c.window, Comparison::kWindow));
    // At 0 only the before image shows and at 1 only the after image, so each is checked alone.
    for (const double at : {0.0, 1.0}) {
        c.view->viewModel()->setMaskFromSlider(at);
        const QImage frame = c.frame();
        const QColor expected = at == 0 ? kBefore : kAfter;
        // Points close to the edges tell filling from fitting: fitted, the tall image would cover
        // only 75 of the 400 width and the wide one only 50 of the 300 height. The point (8, 8) is
        // about 11 from the corner circle's centre at (16, 16), inside the radius, while (1, 1) is
        // about 21 away and stays grey.
        for (const QPoint p : {QPoint(8, 8), QPoint(391, 8), QPoint(8, 291), QPoint(391, 291), QPoint(200, 1),
                               QPoint(200, 298), QPoint(1, 150), QPoint(398, 150)})
            EXPECT_TRUE(near(frame.pixel(p), expected)) << at << " at " << p.x() << "," << p.y();
        // The corners are rounded by 16.
        EXPECT_TRUE(near(frame.pixel(1, 1), QColor(128, 128, 128)));
        EXPECT_TRUE(near(frame.pixel(398, 298), QColor(128, 128, 128)));
    }
}

} // namespace
} // namespace kiplo
