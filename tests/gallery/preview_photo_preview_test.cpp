// The photo preview: loading the picture, zoom and pan by gesture, the badge and the resets.
#include "gallery/preview/PhotoPreviewView.h"

#include "gallery/store/ImageFileManager.h"
#include "platform/Bundle.h"
#include "ui/style/ViewStyle.h"
#include "platform/Dispatch.h"

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "ScreenTestSupport.h"
#include "TestSupport.h"
#include "gallery_test_support.h"

using namespace kiplo;

namespace {

// Drives the preview as a user would, through its gesture methods and through synthetic mouse,
// wheel and trackpad events. A picture is loaded on a worker and arrives in the shared
// PhotoPreviewState, so tests pump events until it is there. A running gesture lives in the
// current scale and offset; its end folds them into the final ones, within bounds, and resets
// them. Springs move the drawn picture after the values have settled, which is why geometry is
// measured after finishAnimations().
class PhotoPreviewTest : public ::testing::Test {
protected:
    // Views load their pictures on a worker: let those loads end inside the test's home.
    void TearDown() override
    {
        DispatchQueue::global(QoS::userInitiated).waitIdle();
        // Delivering the results of the first wait can start further work on the queue, so the
        // queue is waited for again.
        kiplo::testing::pumpEvents();
        DispatchQueue::global(QoS::userInitiated).waitIdle();
    }

    // A stored photo: a red display image and, when asked, a blue original.
    std::shared_ptr<Photo> storedPhoto(bool withOriginal)
    {
        // The colour tells which file was loaded. Both pictures are 800×600, so the geometry is
        // the same for either.
        auto& files = ImageFileManager::shared();
        auto display = files.saveImage(gpu::PlatformImage(solid(800, 600, Qt::red)), 0.9);
        std::optional<std::string> original;
        if (withOriginal)
            original = *files.saveOriginal(gpu::PlatformImage(solid(800, 600, Qt::blue)), 0.9);
        return Photo::make(*display, "thumb_" + *display, original, QDateTime::currentDateTimeUtc());
    }

    static QImage solid(int w, int h, QColor c)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(c);
        return img;
    }

    // The view shares the fixture's state, which lets a test watch the load and switch the
    // comparison from outside. A second view shown in the same test gets the same state.
    std::unique_ptr<PhotoPreviewView> show(std::shared_ptr<Photo> photo, QSize size = QSize(400, 700))
    {
        auto view = std::make_unique<PhotoPreviewView>(std::move(photo), state);
        kiplo::testing::showAtPhoneSize(view.get(), size);
        return view;
    }

    // A trackpad gesture event.
    static void gesture(QWidget* w, Qt::NativeGestureType type, double value = 0)
    {
        // For a zoom the value is the change of scale since the last event: 0.5 asks for 1.5 times
        // the size so far.
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(200, 300), QPointF(200, 300),
                              QPointF(200, 300), value, QPointF());
        QApplication::sendEvent(w, &e);
    }

    // Qt counts 120 units for one notch of a common wheel, so two notches send 240.
    static void ctrlWheel(QWidget* w, int notches)
    {
        QWheelEvent e(QPointF(200, 300), w->mapToGlobal(QPointF(200, 300)), {}, QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }

    std::shared_ptr<PhotoPreviewState> state = std::make_shared<PhotoPreviewState>();
};

} // namespace

TEST_F(PhotoPreviewTest, LoadsTheProcessedImageOrTheOriginalWhenItComesOnScreen)
{
    auto photo = storedPhoto(true);
    auto view = show(photo);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !state->loadedImage.value().isNull(); }));
    // JPEG does not keep colours exactly, hence a threshold and not pure red.
    EXPECT_GT(state->loadedImage.value().bitmap().pixelColor(10, 10).red(), 200);
    // The picture fits the view with its aspect kept.
    view->finishAnimations();
    // 800×600 in a view of 400×700 is limited by the width: scale 0.5 gives 400×300, and (700 −
    // 300) / 2 leaves 200 above.
    EXPECT_EQ(view->pictureRect(), QRectF(0, 200, 400, 300));

    // The switch is made while the view is hidden, so the load awaited below is the one of coming
    // back on screen.
    view->hide();
    state->showingOriginal = true;
    view->show();
    // Waiting for a picture that is not null would end at once, as the red one is still in the
    // state; the colour marks the new one.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return state->loadedImage.value().bitmap().pixelColor(10, 10).blue() > 200; }));
}

TEST_F(PhotoPreviewTest, AMissingFileLeavesOnlyTheBackgroundAndTheBadge)
{
    auto photo = storedPhoto(true);
    // Only the display image goes. The record still names an original, which is why the badge
    // stays.
    ImageFileManager::shared().deleteFiles(photo->imageFileName());
    state->loadedImage = gpu::PlatformImage(solid(10, 10, Qt::green)); // an earlier picture
    auto view = show(photo);
    // A failed load has to overwrite the state with a null image; leaving the state alone would
    // keep the green picture on screen.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return state->loadedImage.value().isNull(); }));
    view->finishAnimations();
    kiplo::testing::pumpEvents();
    EXPECT_TRUE(view->pictureRect().isEmpty());
    EXPECT_EQ(view->badgeText(), "KIPLO");
    const QColor middle = view->grab().toImage().pixelColor(200, 350);
    EXPECT_FALSE(middle.green() > 200 && middle.red() < 60) << "the earlier picture is gone";
}

TEST_F(PhotoPreviewTest, TheLoadScheduledLastWins)
{
    // Each call hands out a ticket, and a load may deliver only with the newest one. Here the
    // older load ends last and is refused, so blue stays.
    const auto first = state->scheduleLoad();
    const auto second = state->scheduleLoad();
    EXPECT_TRUE(state->completeLoad(second, gpu::PlatformImage(solid(4, 4, Qt::blue))));
    EXPECT_FALSE(state->completeLoad(first, gpu::PlatformImage(solid(4, 4, Qt::red))));
    EXPECT_GT(state->loadedImage.value().bitmap().pixelColor(0, 0).blue(), 200);
}

TEST_F(PhotoPreviewTest, PinchSettlesBetweenOneAndFiveTimes)
{
    auto view = show(storedPhoto(false));
    view->pinchChanged(2);
    EXPECT_DOUBLE_EQ(view->currentScale(), 2);
    // The end multiplies the pinch into the settled scale, 1 × 2 = 2, and sets the live factor
    // back to 1; otherwise the picture would be drawn at 4×.
    view->pinchEnded(2);
    EXPECT_DOUBLE_EQ(view->finalScale(), 2);
    EXPECT_DOUBLE_EQ(view->currentScale(), 1);
    // At 2× the bound is (2 − 1) × 400 × 0.5 = 200, so this drag is kept whole.
    view->dragEnded({60, -30});
    EXPECT_EQ(view->finalOffset(), QPointF(60, -30));

    // Down to half: back to 1× and the centre, with the spring.
    view->pinchChanged(0.25);
    view->pinchEnded(0.25);
    // 2 × 0.25 = 0.5 is below the smallest settled scale. At 1× there is nothing to pan, so the
    // offset has to go as well.
    EXPECT_DOUBLE_EQ(view->finalScale(), 1);
    EXPECT_EQ(view->finalOffset(), QPointF(0, 0));

    // Past five: exactly five.
    view->pinchEnded(3);
    // The first pinch gives 1 × 3 = 3, the second would give 9 and is cut to 5.
    view->pinchEnded(3);
    EXPECT_EQ(view->finalScale(), 5.0);
}

TEST_F(PhotoPreviewTest, DoubleTapTogglesTwoAndAHalfTimes)
{
    auto view = show(storedPhoto(false));
    view->doubleTap();
    EXPECT_DOUBLE_EQ(view->finalScale(), 2.5);
    // Within the bound of (2.5 − 1) × 400 × 0.5 = 300, so there is a real offset for the second
    // double tap to clear.
    view->dragEnded({40, 40});
    view->doubleTap();
    EXPECT_DOUBLE_EQ(view->finalScale(), 1);
    EXPECT_EQ(view->finalOffset(), QPointF(0, 0));
    // By mouse: a double click.
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, QPoint(200, 350));
    // A double click also carries single presses; were the toggle run twice, the scale would be
    // back at 1.
    EXPECT_DOUBLE_EQ(view->finalScale(), 2.5);
}

TEST_F(PhotoPreviewTest, PanningOnlyWhenZoomedAndWithinTheBound)
{
    auto view = show(storedPhoto(false));
    view->dragChanged({50, 50});
    // At 1× a drag is ignored both while it runs and when it ends.
    view->dragEnded({50, 50});
    EXPECT_EQ(view->currentOffset(), QPointF(0, 0));
    EXPECT_EQ(view->finalOffset(), QPointF(0, 0));

    view->pinchEnded(3);
    view->dragChanged({500, -900});
    EXPECT_EQ(view->currentOffset(), QPointF(500, -900)); // follows freely while dragging
    view->dragEnded({500, -900});
    EXPECT_EQ(view->currentOffset(), QPointF(0, 0));
    // The bound comes from the width for the vertical axis too: 500 is cut to 400 and −900 to
    // −400, where the height of 700 would have allowed −700.
    EXPECT_EQ(view->finalOffset(), QPointF(400, -400)); // (3 − 1) × 400 × 0.5, on both axes
}

TEST_F(PhotoPreviewTest, MouseDragsPastTheThresholdPan)
{
    auto view = show(storedPhoto(false));
    view->doubleTap();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(200, 300));
    // The pointer has moved by (6, 5), about 7.8 points.
    QTest::mouseMove(view.get(), QPoint(206, 305)); // under 10 points: no drag yet
    EXPECT_EQ(view->currentOffset(), QPointF(0, 0));
    QTest::mouseMove(view.get(), QPoint(230, 320));
    // Once past the threshold the whole way from the press counts, 230 − 200 and 320 − 300; the
    // first points are not lost.
    EXPECT_EQ(view->currentOffset(), QPointF(30, 20));
    // The release point settles the offset, not the last move: (240 − 200, 330 − 300) = (40, 30).
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(240, 330));
    EXPECT_EQ(view->finalOffset(), QPointF(40, 30));
    EXPECT_EQ(view->currentOffset(), QPointF(0, 0));
}

TEST_F(PhotoPreviewTest, ControlWheelPinches)
{
    auto view = show(storedPhoto(false));
    ctrlWheel(view.get(), 2);
    // Each notch multiplies by 1.1, so two give 1.1 × 1.1 = 1.21.
    EXPECT_NEAR(view->finalScale(), 1.21, 1e-9);
    // The same two notches without the Control key must leave the zoom alone.
    QWheelEvent plain(QPointF(200, 300), view->mapToGlobal(QPointF(200, 300)), {}, QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &plain);
    EXPECT_NEAR(view->finalScale(), 1.21, 1e-9);
}

TEST_F(PhotoPreviewTest, TrackpadPinchesStartAfterTheSmallestChange)
{
    auto view = show(storedPhoto(false));
    gesture(view.get(), Qt::BeginNativeGesture);
    gesture(view.get(), Qt::ZoomNativeGesture, 0.005);
    EXPECT_DOUBLE_EQ(view->currentScale(), 1.0); // not yet a pinch
    // Small changes are gathered until they amount to a pinch. The earlier 0.005 is then included,
    // not dropped.
    gesture(view.get(), Qt::ZoomNativeGesture, 0.006);
    EXPECT_NEAR(view->currentScale(), 1.005 * 1.006, 1e-12); // changed by 0.011
    gesture(view.get(), Qt::ZoomNativeGesture, 0.5);
    EXPECT_NEAR(view->currentScale(), 1.005 * 1.006 * 1.5, 1e-12);
    gesture(view.get(), Qt::EndNativeGesture);
    EXPECT_NEAR(view->finalScale(), 1.005 * 1.006 * 1.5, 1e-12);
    EXPECT_DOUBLE_EQ(view->currentScale(), 1.0);
    // The next pinch starts from 1 again.
    gesture(view.get(), Qt::BeginNativeGesture);
    gesture(view.get(), Qt::ZoomNativeGesture, 0.2);
    gesture(view.get(), Qt::EndNativeGesture);
    EXPECT_NEAR(view->finalScale(), 1.005 * 1.006 * 1.5 * 1.2, 1e-12);
    // A gesture that never passed the smallest change does nothing.
    gesture(view.get(), Qt::BeginNativeGesture);
    // Leaves the factor at 0.991, a change of 0.009. The end of the gesture must not fold this
    // remainder into the settled scale.
    gesture(view.get(), Qt::ZoomNativeGesture, -0.009);
    gesture(view.get(), Qt::EndNativeGesture);
    EXPECT_NEAR(view->finalScale(), 1.005 * 1.006 * 1.5 * 1.2, 1e-12);
}

TEST_F(PhotoPreviewTest, TrackpadPinchesWithoutABeginEvent)
{
    auto view = show(storedPhoto(false));
    // A zoom event may come with no begin before it and then starts the pinch itself.
    gesture(view.get(), Qt::ZoomNativeGesture, 0.5);
    gesture(view.get(), Qt::EndNativeGesture);
    EXPECT_DOUBLE_EQ(view->finalScale(), 1.5);
    gesture(view.get(), Qt::ZoomNativeGesture, 0.2);
    gesture(view.get(), Qt::EndNativeGesture);
    // The end of the first gesture must clear the gathered factor: kept, it would make the second
    // pinch 1.5 × 1.2 and the result 2.7 in place of 1.8.
    EXPECT_DOUBLE_EQ(view->finalScale(), 1.5 * 1.2);
}

TEST_F(PhotoPreviewTest, ZoomSpringsAndPicturesCrossFade)
{
    auto photo = storedPhoto(true);
    auto view = show(photo);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !state->loadedImage.value().isNull(); }));
    view->doubleTap();
    EXPECT_EQ(view->lastMotionCurve(), AnimationCurve::spring(0.5, 1.0, 0));
    // There is no fade curve until a picture has faded in, and that takes a load and some turns of
    // the event loop.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return view->lastFadeCurve().has_value(); }));
    EXPECT_EQ(view->lastFadeCurve(), AnimationCurve::easeInOut(0.2)); // the picture appeared
    // While the spring runs, the picture is between 1× and 2.5×.
    const double shownWidth = view->pictureRect().width();
    // 400 is the fitted width and 1000 is 2.5 times that; a spring that overshot would leave this
    // range.
    EXPECT_GE(shownWidth, 400);
    EXPECT_LE(shownWidth, 1000);
    view->finishAnimations();
    EXPECT_DOUBLE_EQ(view->pictureRect().width(), 1000);
}

TEST_F(PhotoPreviewTest, EvenASlightZoomPansAndDoubleTapsBack)
{
    auto view = show(storedPhoto(false));
    // One notch gives 1.1, barely above the scale at which panning is refused.
    ctrlWheel(view.get(), 1);
    ASSERT_NEAR(view->finalScale(), 1.1, 1e-12);
    view->dragChanged({10, 0});
    EXPECT_EQ(view->currentOffset(), QPointF(10, 0));
    view->dragEnded({100, 0});
    // The bound shrinks with the zoom: of the 100 points dragged, only 20 are kept.
    EXPECT_NEAR(view->finalOffset().x(), 0.1 * 400 * 0.5, 1e-9);
    // From any zoomed scale the double tap goes back to 1, not on to 2.5.
    view->doubleTap();
    EXPECT_DOUBLE_EQ(view->finalScale(), 1.0);
    EXPECT_EQ(view->finalOffset(), QPointF(0, 0));
}

TEST_F(PhotoPreviewTest, TheBadgeIsACapsuleBelowTheTopEdge)
{
    auto view = show(storedPhoto(true));
    // Measured with the badge's own font and tracking, so the expected size follows the font in
    // use. Tracking widens the text and must be applied before measuring.
    const QFontMetricsF metrics(style::tracked(Bundle::font("nn1050", 12), 1.2));
    const QRectF badge = view->badgeRect();
    EXPECT_DOUBLE_EQ(badge.top(), 20);
    EXPECT_DOUBLE_EQ(badge.width(), metrics.horizontalAdvance("KIPLO") + 24);
    EXPECT_DOUBLE_EQ(badge.height(), metrics.height() + 12);
    EXPECT_DOUBLE_EQ(badge.center().x(), 200);
    // Four points in from the left edge at mid-height: inside the capsule but still ahead of the
    // text, so the fill is what gets sampled.
    const QColor fill = view->grab().toImage().pixelColor(int(badge.left() + 4), int(badge.center().y()));
    EXPECT_LT(fill.red() + fill.green() + fill.blue(), 3 * 120);
}

TEST_F(PhotoPreviewTest, TheBadgeNamesTheImageOnScreen)
{
    auto without = show(storedPhoto(false));
    // With no original there is nothing to compare, and the badge has no text.
    EXPECT_EQ(without->badgeText(), "");
    auto photo = storedPhoto(true);
    auto view = show(photo);
    EXPECT_EQ(view->badgeText(), "KIPLO");
    state->showingOriginal = true;
    // The name follows the state at once, without waiting for the other picture to load.
    EXPECT_EQ(view->badgeText(), "ORIGIN");
}

TEST_F(PhotoPreviewTest, ChangingTheComparisonOrThePhotoResetsTheZoom)
{
    auto photo = storedPhoto(true);
    auto view = show(photo);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !state->loadedImage.value().isNull(); }));
    view->doubleTap();
    view->dragEnded({30, 30});
    // The reset happens within this assignment; no events are pumped before the checks.
    state->showingOriginal = true;
    EXPECT_DOUBLE_EQ(view->finalScale(), 1);
    EXPECT_EQ(view->finalOffset(), QPointF(0, 0));
    view->pinchEnded(4);
    view->pinchChanged(1.5); // a pinch under way
    // A new id makes it another photo to the view. The pinch under way has to be dropped as well,
    // or its 1.5 would be applied to the new picture.
    photo->setId(QUuid::createUuid());
    EXPECT_DOUBLE_EQ(view->finalScale(), 1);
    EXPECT_DOUBLE_EQ(view->currentScale(), 1);
}

TEST_F(PhotoPreviewTest, ThePictureIsDrawnScaledAboutItsCentreAndMoved)
{
    auto view = show(storedPhoto(false));
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !state->loadedImage.value().isNull(); }));
    view->pinchEnded(2);
    view->dragEnded({100, 0});
    view->finishAnimations();
    // At 2× the fitted 400×300 becomes 800×600 about the centre (200, 350), so it starts at (−200,
    // 50); the pan moves it right by 100.
    EXPECT_EQ(view->pictureRect(), QRectF(-100, 50, 800, 600));
    auto red = [](QColor c) { return c.red() > 200 && c.green() < 60; };
    // The picture spans y from 50 to 650: the samples at 350 and 640 lie on it, the one at 10 lies
    // above.
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] {
        const QImage drawn = view->grab().toImage();
        return red(drawn.pixelColor(5, 350)) && !red(drawn.pixelColor(5, 10)) && red(drawn.pixelColor(395, 640));
    }));
}
