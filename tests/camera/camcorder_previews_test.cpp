// The camcorder's previews in a real window: the boxed and expanded layouts on a phone-sized
// screen with its safe area, the frames shown, taps that focus and show a focus square, pinches
// that zoom, the grid and its updates, and the LUT preview host.

#include "camera/camcorder/CameraManager.h"
#include "camera/camcorder/CameraPreviewView.h"
#include "camera/camcorder/GridOverlayView.h"
#include "camera/camcorder/PreviewMetalViewLUT.h"
#include "camera/camcorder/UINotification.h"
#include "camcorder_test_support.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureTypes.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

namespace kiplo {
namespace {

using camera::testing::makeCamera;
using camera::testing::solid;
using kiplo::testing::LogCapture;
using kiplo::testing::paintedWindow;
using kiplo::testing::pumpUntil;
using kiplo::testing::runMainQueue;

// The box is 9:16: 634 × 9 / 16 = 356.625 wide, centred with (390 − 356.625) / 2 = 16.6875 at each
// side. Its top, 81, is the inset of 47 plus the 34 that the layout uses without a window.
const QRectF kBox(16.6875, 81, 356.625, 634);       // 390 x 844, insets 47 / 34, boxed
// Filling the height of 844 at 9:16 takes 844 × 9 / 16 = 474.75 points, so the video overhangs the
// 390-point screen by 42.375 on each side, which makes x negative.
const QRectF kExpanded(-42.375, 0, 474.75, 844);   // the same screen, expanded

// A touchpad pinch of `magnification` at `at`, delivered through the window as the window
// system delivers it.
void pinch(QWidget* w, QPoint at, double magnification)
{
    // The event goes to the native window, not to the widget, so the position is first mapped into
    // window coordinates and the widget is found by the same routing as for real input.
    QWindow* window = w->window()->windowHandle();
    const QPointF local = w->mapTo(w->window(), QPointF(at));
    auto send = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, local, local, window->mapToGlobal(local),
                              value, {});
        // Marks the event as coming from the window system; Qt events made by the application are
        // not spontaneous unless this is set.
        QSpontaneKeyEvent::setSpontaneous(&e);
        qApp->notify(window, &e);
    };
    send(Qt::BeginNativeGesture, 0);
    // A native zoom event carries the change in scale, so 3.0 is sent as 2.0 and 0.8 as −0.2. The
    // begin and end events around it mark it as one complete gesture.
    send(Qt::ZoomNativeGesture, magnification - 1);
    send(Qt::EndNativeGesture, 0);
    kiplo::testing::waitForPaint();
}

void expectRect(const QRectF& actual, const QRectF& expected)
{
    // The frames come from divisions such as 390 × 16 / 9, so they are compared within a tiny
    // tolerance and not for equality.
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

// Each test starts with a back camera of 1920x1080 set as the shared current device, and that
// happens before show() builds a preview. Its maximum zoom of 2 is what the pinch test runs into.
class CamcorderPreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        camera = makeCamera("1920x1080@1-30", media::DevicePosition::back, false, /*maxZoom*/ 2);
        CameraManager::shared().currentDevice = camera;
    }
    // The preview as its own window: a phone's screen with its safe area.
    std::unique_ptr<CameraPreviewView> show(QSize size = {390, 844})
    {
        auto view = std::make_unique<CameraPreviewView>();
        // The insets are in place before the window is shown, so the first layout already uses
        // them.
        camcorder::setSafeAreaInsets(view.get(), QMarginsF(0, 47, 0, 34));
        EXPECT_TRUE(kiplo::testing::showWindow(view.get(), size));
        return view;
    }
    int focusSquares(const CameraPreviewView& view) const
    {
        // Squares are found by object name among the children of the image view, which is where a
        // tap puts them.
        return int(view.metalView->findChildren<QWidget*>(CameraPreviewView::kFocusSquareName).size());
    }

    std::shared_ptr<media::CaptureDevice> camera;
    LogCapture log;
};

TEST_F(CamcorderPreview, BoxedOrExpandedAsStoredWithTheGridOverTheVideo)
{
    struct Case {
        const char* name;
        std::optional<Value> stored;
        QRectF frame;
        double corner;
    };
    // Only a stored Boolean true expands the view. A missing value, the integer 1 and the text
    // "true" all fall back to the box instead of being converted.
    const Case cases[] = {
        {"first launch", std::nullopt, kBox, 12},
        {"stored boxed", Value(false), kBox, 12},
        {"stored expanded", Value(true), kExpanded, 0},
        {"not a Boolean", Value(std::int64_t(1)), kBox, 12},
        {"text", Value(std::string("true")), kBox, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::standard().set(CameraPreviewView::kExpandKey, c.stored);
        auto view = show();
        expectRect(view->metalViewFrame(), c.frame);
        EXPECT_EQ(view->metalView->cornerRadius(), c.corner);
        // Widgets sit on whole pixels, so the real geometry is the rounded frame while
        // metalViewFrame() keeps the fractions.
        EXPECT_EQ(view->metalView->geometry(), c.frame.toRect());
        EXPECT_EQ(view->isExpanded(), c.frame == kExpanded);
        // Checked for each case, including those that stored nothing or a wrong type: showing the
        // view writes the layout it chose back as a Boolean.
        EXPECT_EQ(UserDefaults::standard().optionalBool(CameraPreviewView::kExpandKey), c.frame == kExpanded);
    }
    // The pure table: without a window the top is 34 and the bottom 0.
    expectRect(camcorder::previewFrame({390, 844}, std::nullopt, false).frame, QRectF(0, 34, 390, 693.3333333333334));
    EXPECT_TRUE(log.contains("isExpand: false"));

    // The grid follows the video: a 4:3 camera fills the box's width and is centred in it.
    CameraManager::shared().currentDevice = makeCamera("1440x1080@1-30");
    UserDefaults::standard().set(CameraPreviewView::kExpandKey, Value(false));
    UserDefaults::standard().set(GridOverlayView::kGridTypeKey, Value(std::int64_t(1)));
    auto view = show();
    // A 4:3 camera held upright is 3:4, so the grid height is 356.625 / 0.75 = 475.5 and its top
    // is 81 + (634 − 475.5) / 2 = 160.25.
    const double height = kBox.width() / 0.75;
    expectRect(view->gridFrame(), QRectF(kBox.x(), kBox.y() + (kBox.height() - height) / 2, kBox.width(), height));
    EXPECT_EQ(view->gridOverlayView->alpha(), 1);
    NotificationCenter::defaultCenter().post(UINotification::expandView, std::any(false));
    EXPECT_TRUE(log.contains("safeAreaInsets.bottom: 34.0"));
    NotificationCenter::defaultCenter().post(UINotification::expandView, std::any(true));
    expectRect(view->metalViewFrame(), kExpanded);
    // Expanded, the same picture is 474.75 / 0.75 = 633 high and starts at (844 − 633) / 2 =
    // 105.5. The grid goes over the screen's sides together with the video.
    expectRect(view->gridFrame(), QRectF(kExpanded.x(), (844 - kExpanded.width() / 0.75) / 2, kExpanded.width(),
                                         kExpanded.width() / 0.75));

    // A new format announced: the grid fits the new picture, here the whole 9:16 view.
    CameraManager::shared().currentDevice = makeCamera("1920x1080@1-30");
    NotificationCenter::defaultCenter().post(UINotification::resolutionChanged);
    // The new format takes effect through the event loop, so the test waits for the height to
    // change before comparing the whole rectangle.
    ASSERT_TRUE(pumpUntil([&] { return std::abs(view->gridFrame().height() - 844) < 1e-9; }));
    expectRect(view->gridFrame(), kExpanded);
}

TEST_F(CamcorderPreview, OnlyABooleanExpandNoticeChangesTheLayout)
{
    auto view = show();
    // An integer, a text and an empty object: each is ignored and the layout stays as it was, with
    // no fallback to a default.
    for (const std::any& object : {std::any(std::int64_t(1)), std::any(std::string("true")), std::any()}) {
        NotificationCenter::defaultCenter().post(UINotification::expandView, object);
        expectRect(view->metalViewFrame(), kBox);
    }
    // value_or(true) makes a missing value fail as well, so this demands a stored false.
    EXPECT_FALSE(UserDefaults::standard().optionalBool(CameraPreviewView::kExpandKey).value_or(true));
    // From another thread it arrives on the main thread.
    std::thread([] { NotificationCenter::defaultCenter().post(UINotification::expandView, std::any(true)); }).join();
    // The posting thread has already been joined, yet the layout changes only once this thread's
    // event loop runs.
    ASSERT_TRUE(pumpUntil([&] { return view->isExpanded(); }));
    expectRect(view->metalViewFrame(), kExpanded);
    EXPECT_EQ(UserDefaults::standard().optionalBool(CameraPreviewView::kExpandKey), true);
}

TEST_F(CamcorderPreview, ShowsEachVideoFrameAndSkipsOtherBuffers)
{
    auto view = show();
    // The handler is taken once and kept for the whole test, past the end of the view it came
    // from.
    const auto handler = view->videoDataHandler();
    handler(media::SampleBuffer::video(solid(1080, 1920, 20, 20, 230), media::MediaTime(1, 30), media::MediaTime(1, 30)));
    ASSERT_TRUE(pumpUntil([&] { return !view->metalView->displayedImage().isNull(); }));
    const QImage shown = paintedWindow(view.get());
    // Drawing in 20 points from the box edges keeps the rounded corners (radius 12) and the black
    // surroundings out of the mean.
    const auto inside = kiplo::testing::meanColor(shown, kBox.toRect().adjusted(20, 20, -20, -20));
    EXPECT_GT(inside.r, 200);
    EXPECT_LT(inside.b, 40);
    // The box covers rows 81 to 715, so rows 0 to 69 and 730 to 829 are clear of it.
    EXPECT_LT(kiplo::testing::meanColor(shown, QRect(0, 0, 390, 70)).luma(), 5) << "black above the box";
    EXPECT_LT(kiplo::testing::meanColor(shown, QRect(0, 730, 390, 100)).luma(), 5) << "and below it";

    handler(media::SampleBuffer::audio(std::make_shared<media::AudioBuffer>(), media::MediaTime(1, 48000)));
    handler(media::SampleBuffer());
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("비디오 버퍼 이외 스킵")), 2);

    // The view's own entry shows a frame the same way, and skips what is no frame.
    view->processVideoFrame(media::SampleBuffer::video(solid(1080, 1920, 20, 230, 20), media::MediaTime(2, 30), media::MediaTime(1, 30)));
    // The image view already shows the red frame, so waiting for a non-null image would pass at
    // once; the painted colour has to turn green.
    ASSERT_TRUE(pumpUntil([&] {
        return kiplo::testing::meanColor(paintedWindow(view.get()), kBox.toRect().adjusted(20, 20, -20, -20)).g > 200;
    }));
    view->processVideoFrame(media::SampleBuffer());
    // The count goes on from the two skips before, so the empty buffer adds exactly one.
    const auto after = log.lines();
    EXPECT_EQ(std::count(after.begin(), after.end(), std::string("비디오 버퍼 이외 스킵")), 3);

    // A frame for a view that is gone reaches nothing.
    view.reset();
    handler(media::SampleBuffer::video(solid(64, 64, 0, 0, 0), media::MediaTime(2, 30), media::MediaTime(1, 30)));
    // Runs whatever the call may have queued, now that the view is destroyed.
    kiplo::testing::pumpEvents();
}

TEST_F(CamcorderPreview, ATapFocusesTheSensorPointUnderItAndShowsAFocusSquare)
{
    // Time for the focus square moves only through advance(), so its 1.5 s life can be checked at
    // exact moments without waiting.
    kiplo::testing::useManualScheduler();
    auto view = show();
    int taps = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(UINotification::tapVideoView, [&](const Notification& n) {
        EXPECT_FALSE(n.object.has_value());
        ++taps;
    });
    struct Case {
        QPoint at;
        media::PointF device;
        double tolerance;
    };
    const QRect box = kBox.toRect();
    // The sensor lies on its side relative to the screen: its x runs down the view and its y from
    // right to left, so a tap at (x, y) becomes (y / height, 1 − x / width). The top right corner
    // is therefore (0, 0) and the bottom left (1, 1). One pixel of the 357-point width is about
    // 0.0028, which sets the tolerance for the taps inside.
    const Case cases[] = {
        {box.topRight() + QPoint(6, -6), {0, 0}, 0},          // beyond the top right corner: clamped
        {box.bottomLeft() + QPoint(-6, 6), {1, 1}, 0},        // beyond the bottom left
        {box.topRight(), {0, 0}, 0.005},                      // the corner pixel itself
        {box.center(), {0.5, 0.5}, 0.003},
    };
    for (const Case& c : cases) {
        kiplo::testing::click(view.get(), c.at);
        EXPECT_NEAR(camera->focusPointOfInterest().x, c.device.x, c.tolerance) << c.at.x() << "," << c.at.y();
        EXPECT_NEAR(camera->focusPointOfInterest().y, c.device.y, c.tolerance) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(camera->focusMode(), media::FocusMode::continuousAutoFocus);
    }
    // The two taps just outside the video count too; their points are clamped, not refused.
    EXPECT_EQ(taps, 4);
    EXPECT_TRUE(log.contains("정규화된 탭 포인트: (0.0, 0.0)"));
    EXPECT_EQ(focusSquares(*view), 1) << "each tap removes the squares before it";

    // Two taps 0.5 s apart: the second square runs its whole 1.5 s.
    kiplo::testing::advance(2);
    EXPECT_EQ(focusSquares(*view), 0);
    kiplo::testing::click(view.get(), box.center());
    kiplo::testing::advance(0.5);
    kiplo::testing::click(view.get(), box.center() + QPoint(0, 150));
    EXPECT_EQ(focusSquares(*view), 1);
    // Growing in takes 0.25 s, so after 0.3 s the square has its full width and its edges lie 50
    // points from the tap.
    kiplo::testing::advance(0.3);
    // Shown in full: a white outline 100 points wide around the tap.
    const QImage shown = paintedWindow(view.get());
    const QPoint tap = box.center() + QPoint(0, 150);
    EXPECT_GT(qGray(shown.pixel(tap + QPoint(-50, 0))), 200) << "its left edge";
    EXPECT_GT(qGray(shown.pixel(tap + QPoint(0, 50))), 200) << "its bottom edge";
    EXPECT_LT(qGray(shown.pixel(tap)), 60) << "its inside clear over the black picture";
    // The second tap is now 0.3 + 1.19 = 1.49 s old, and the first one's removal time, 1.5 s after
    // its own tap, has already passed without taking this square away.
    kiplo::testing::advance(1.19);
    EXPECT_EQ(focusSquares(*view), 1) << "still there at 1.49 s";
    kiplo::testing::advance(0.02);
    EXPECT_EQ(focusSquares(*view), 0) << "gone after 1.5 s";

    // An image view without a size: a tap does nothing.
    const auto before = camera->focusPointOfInterest();
    view->resize(0, 0);
    view->handleTap({10, 10});
    EXPECT_EQ(camera->focusPointOfInterest(), before);
    // Four taps in the loop and two after it: the one on the empty view posts no notice either.
    EXPECT_EQ(taps, 6);
}

TEST_F(CamcorderPreview, APressThatMovesMoreThanTenPointsIsNotATap)
{
    kiplo::testing::useManualScheduler();
    auto view = show();
    int taps = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(UINotification::tapVideoView,
                                                                 [&](const Notification&) { ++taps; });
    struct Case {
        QPoint moved;
        bool tap;
    };
    // The limit is on the straight-line distance and includes 10 itself: (6, 8) is exactly 10 and
    // still a tap, while (7, 8) is about 10.6 and is not.
    const Case cases[] = {{QPoint(6, 8), true}, {QPoint(-10, 0), true}, {QPoint(7, 8), false}, {QPoint(0, -11), false}};
    const QPoint from = kBox.center().toPoint();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "moved " << c.moved.x() << "," << c.moved.y());
        kiplo::testing::advance(2); // the last square gone
        const int before = taps;
        kiplo::testing::press(view.get(), from);
        kiplo::testing::release(view.get(), from + c.moved);
        EXPECT_EQ(taps - before, c.tap ? 1 : 0);
        kiplo::testing::advance(0.3);
        // A tap's square is drawn around the release point; a drag leaves the black picture.
        const int edge = qGray(paintedWindow(view.get()).pixel(from + c.moved + QPoint(-50, 0)));
        if (c.tap)
            EXPECT_GT(edge, 200);
        else
            EXPECT_LT(edge, 60);
    }
}

TEST_F(CamcorderPreview, TheFocusSquareGrowsInStaysAndFadesOutGrowing)
{
    kiplo::testing::useManualScheduler();
    auto view = show();
    kiplo::testing::click(view.get(), kBox.center().toPoint());
    auto* square = view->metalView->findChild<camcorder::FocusSquare*>(CameraPreviewView::kFocusSquareName);
    ASSERT_TRUE(square);
    struct Step {
        double at; // seconds after the tap
        double opacity, scale;
    };
    // Growing in runs from 0 to 0.25 s and follows 1 − (1 − t)²: at half time 0.75, so the scale
    // is 0.5 + 0.5 × 0.75 = 0.875. Fading runs from 1.25 to 1.5 s and follows t²: at half time a
    // quarter, so opacity is 0.75 and scale 1 + 0.2 × 0.25 = 1.05. At 1.49 s t is 0.24 / 0.25 =
    // 0.96.
    const Step steps[] = {
        {0, 0, 0.5},     {0.125, 0.75, 0.875}, // ease out: three quarters of the way at half the time
        {0.25, 1, 1},    {1.0, 1, 1},          {1.25, 1, 1},
        {1.375, 0.75, 1.05},                    // ease in: a quarter of the way at half the time
        {1.49, 1 - 0.96 * 0.96, 1 + 0.2 * 0.96 * 0.96},
    };
    double now = 0;
    for (const Step& step : steps) {
        // Step times are counted from the tap, so only the difference from the step before is
        // advanced.
        kiplo::testing::advance(step.at - now);
        now = step.at;
        ASSERT_TRUE(square) << step.at;
        EXPECT_NEAR(square->opacity(), step.opacity, 1e-6) << step.at;
        EXPECT_NEAR(square->scale(), step.scale, 1e-6) << step.at;
    }
    kiplo::testing::advance(0.02);
    EXPECT_FALSE(view->metalView->findChild<camcorder::FocusSquare*>());

    // The point on the sensor for points the pointer cannot reach.
    EXPECT_EQ(camcorder::devicePoint({NAN, 10}, {100, 200}), (media::PointF{0.05, 0}));
    // A size without height gives no point at all, so nothing is divided by zero.
    EXPECT_EQ(camcorder::devicePoint({25, 50}, {100, 0}), std::nullopt);
    EXPECT_EQ(camcorder::devicePoint({25, 50}, {100, 200}), (media::PointF{0.25, 0.75}));
}

TEST_F(CamcorderPreview, PinchesAccumulateTheirScaleWhileTheCameraClampsItsZoom)
{
    auto view = show();
    const QPoint centre = kBox.center().toPoint();
    EXPECT_EQ(view->lastPinchScale(), 1);
    pinch(view.get(), centre, 3.0);
    EXPECT_DOUBLE_EQ(view->lastPinchScale(), 3.0) << "the stored scale is not clamped";
    EXPECT_FLOAT_EQ(camera->videoZoomFactor(), 2.0f) << "the camera's maximum";
    EXPECT_TRUE(log.contains("줌 스케일: 3.0"));
    // The running scale is the product of all pinches: 3.0 × 0.8 = 2.4, then × 0.5 = 1.2. Had it
    // been cut to the camera's maximum of 2 after the first pinch, the last one would end at 0.8
    // instead.
    pinch(view.get(), centre, 0.8); // starts from 3.0: 2.4, still above the maximum
    EXPECT_DOUBLE_EQ(view->lastPinchScale(), 2.4);
    EXPECT_FLOAT_EQ(camera->videoZoomFactor(), 2.0f);
    pinch(view.get(), centre, 0.5);
    EXPECT_DOUBLE_EQ(view->lastPinchScale(), 1.2);
    EXPECT_FLOAT_EQ(camera->videoZoomFactor(), 1.2f);
}

TEST_F(CamcorderPreview, TheGridDrawsTheStoredTypesLinesWhereTheLayoutPutsThem)
{
    auto& defaults = UserDefaults::standard();
    auto view = show();
    GridOverlayView& grid = *view->gridOverlayView;
    EXPECT_EQ(grid.alpha(), 0) << "no grid stored";
    // Lines that have not been given a position yet are left out, so the size of the result tells
    // when a layout has placed them.
    auto placed = [&] {
        std::vector<QLineF> lines;
        for (const auto& l : grid.gridLines)
            if (l.path)
                lines.push_back(*l.path);
        return lines;
    };

    defaults.set(GridOverlayView::kGridTypeKey, Value(std::int64_t(2)));
    NotificationCenter::defaultCenter().post(UINotification::needGridUpdate);
    runMainQueue();
    // Type 2 has two vertical and three horizontal lines, making three columns and four rows. The
    // verticals come first, and the comparisons below depend on that order.
    ASSERT_TRUE(pumpUntil([&] { return placed().size() == 5; }));
    const double w = grid.width(), h = grid.height();
    const std::vector<QLineF> threeByFour = {QLineF(w / 3, 0, w / 3, h), QLineF(2 * w / 3, 0, 2 * w / 3, h),
                                             QLineF(0, h / 4, w, h / 4), QLineF(0, h / 2, w, h / 2),
                                             QLineF(0, 3 * h / 4, w, 3 * h / 4)};
    EXPECT_EQ(placed(), threeByFour);
    EXPECT_EQ(grid.alpha(), 1);
    // On screen: a dashed line, white at 60 % over the black picture.
    const QImage shown = paintedWindow(view.get());
    const int y = grid.geometry().top() + int(h / 4);
    int lit = 0, dark = 0;
    // The 60 pixels start 10 points in from the left edge and end before the first vertical line,
    // at a third of the width, so only the dashed horizontal line is sampled.
    for (int x = grid.geometry().left() + 10; x < grid.geometry().left() + 70; ++x) {
        const int g = qGray(shown.pixel(x, y));
        // White at 60 % over black is about 153, in the middle of the accepted range; pixels
        // blended at the ends of a dash may fall into neither count.
        lit += g > 120 && g < 190;
        dark += g < 30;
    }
    EXPECT_GT(lit, 20);
    EXPECT_GT(dark, 20) << "the gaps of the dashes";

    // Type 1 without an update: the next layout places two rows at the new thirds and leaves the
    // third row where it was.
    defaults.set(GridOverlayView::kGridTypeKey, Value(std::int64_t(1)));
    // A layout moves the existing lines without adding or removing any. With type 1 it needs only
    // two rows, so the rows at h/4 and h/2 go to h/3 and 2h/3, and the fifth line keeps its place
    // at 3h/4 until an update rebuilds the set.
    grid.layoutGridLines();
    EXPECT_EQ(placed(), (std::vector<QLineF>{threeByFour[0], threeByFour[1], QLineF(0, h / 3, w, h / 3),
                                             QLineF(0, 2 * h / 3, w, 2 * h / 3), threeByFour[4]}));

    // An unknown number, a text and 0 all mean no grid: the lines are removed and the overlay
    // turns transparent.
    for (const Value& type : {Value(std::int64_t(7)), Value(std::string("three")), Value(std::int64_t(0))}) {
        defaults.set(GridOverlayView::kGridTypeKey, type);
        NotificationCenter::defaultCenter().post(UINotification::needGridUpdate);
        runMainQueue();
        pumpUntil([] { return false; }, std::chrono::milliseconds(20));
        EXPECT_TRUE(grid.gridLines.empty()) << type.describe();
        EXPECT_EQ(grid.alpha(), 0);
    }
}

TEST(CamcorderPreviewMetal, HostsTheLutPreviewFullSize)
{
    CameraPreviewView_Metal host;
    ASSERT_TRUE(kiplo::testing::showWindow(&host, QSize(390, 844)));
    ASSERT_TRUE(host.previewView);
    EXPECT_TRUE(host.context);
    EXPECT_EQ(host.previewView->geometry(), host.rect());
    // The preview has to follow its host within the resize itself, as no event loop runs before
    // the check.
    host.resize(300, 500);
    EXPECT_EQ(host.previewView->geometry(), QRect(0, 0, 300, 500)) << "flexible width and height";
}

} // namespace
} // namespace kiplo
