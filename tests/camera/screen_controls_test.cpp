// The camera screen's controls as a person uses them: a click on the preview brings the focus
// mark and focuses the camera, drags swipe through the films, the lens and white-balance buttons
// slide their panels, the self-timer counts down before the picture, the opacity actions round to
// hundredths, and the screen's answers to the older video editor.
#include "camera/ViewController.h"

#include "camera/film/FilterViewController.h"
#include "camera/layout/NoticeView.h"
#include "camera/layout/TextNotice.h"
#include "camera/layout/WhiteBalanceController.h"
#include "camera/manual/CameraModes.h"
#include "camera/session/CameraReset.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "camera/shutter/Shutter.h"
#include "capture/StillCaptureController.h"
#include "controls/CustomSlider_edit.h"
#include "core/film/FilterSettings.h"
#include "film/FilmCatalogue.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureDevice.h"
#include "media/library/PhotoLibrary.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/Permissions.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/CountdownTimerView.h"
#include "ui/controls/CustomSlider.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewSlide.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

#include "MovieTestSupport.h"
#include "PaintedWindow.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraScreenTest;
using namespace kiplo::testing;

namespace {

// Stands in for the older video editor where the screen's controls hold one, and counts the
// exports that reach it. The save test reads the count to see that exportRequested went through
// videoEditor.
struct EditorRecorder : KiploRND_VideoEditor {
    int exports = 0;
    void exportVideo() override { ++exports; }
};

// The screen shown, its camera running and its gestures installed (0.5 s after the layout).
class ScreenControlsTest : public CameraScreenTest {
protected:
    // The order matters: show lays the screen out, the main queue runs the steps that the layout
    // left there, and the half second lets the gestures be installed. Clicks sent earlier would
    // find no gesture to answer them. The last wait holds the tests back until a frame is on the
    // preview, which the colour measurements need as their baseline.
    void SetUp() override
    {
        show();
        runMainQueue();
        advance(0.5);
        // A fatal failure in SetUp keeps the test body from running, so the tests use videoCamera
        // and device without checking them again.
        ASSERT_TRUE(screen().videoCamera && screen().parts().session.cameraDevice);
        device = screen().parts().session.cameraDevice;
        ASSERT_TRUE(pumpUntil([&] { return !screen().filterView->displayedImage().isNull(); }));
    }
    // Runs even when SetUp failed halfway, hence the check for a screen that has no camera.
    void TearDown() override
    {
        if (screen().videoCamera)
            screen().videoCamera->stop();
    }
    // A point of the preview in the window's coordinates.
    QPoint inPreview(QPoint p) { return screen().filterView->mapTo(&window(), p); }
    // Clicks are sent to the window and not to the button, so a view's centre has to be mapped
    // into window coordinates first.
    QPoint centreOf(QWidget* view) { return view->mapTo(&window(), view->rect().center()); }

    // The same device object that the session holds, so what a test reads here is what the screen
    // has just set, and what a test sets here is what the screen will read.
    std::shared_ptr<media::CaptureDevice> device;
};

} // namespace

// Calls the static helpers alone, so it needs no screen, camera or fixture. The tap is divided by
// the preview's size and y is turned over for the front camera: (240, 89.5) in 480 x 358 gives
// (0.5, 0.25) for the back and (0.5, 0.75) for the front.
TEST(ScreenControlsGeometry, ATapGivesAPointOfInterestInTheUnitSquareUpsideDownForTheFrontCamera)
{
    const QSizeF bounds(480, 358);
    struct Case {
        QPointF tap;
        bool back;
        media::PointF point;
    };
    // Taps outside the preview are held to its edge before y is turned over. (484, 362) would be a
    // little more than 1 on both axes and gives (1, 1); (-4, 362) for the front camera is held to
    // (0, 1) and then becomes (0, 0).
    const Case cases[] = {
        {{480, 358}, true, {1, 1}},   {{480, 358}, false, {1, 0}},  {{0, 0}, true, {0, 0}},   {{0, 0}, false, {0, 1}},
        {{240, 89.5}, true, {0.5, 0.25}}, {{240, 89.5}, false, {0.5, 0.75}},
        // The 4-point border between the touch area and the preview.
        {{-4, -4}, true, {0, 0}}, {{484, 362}, true, {1, 1}}, {{-4, 362}, false, {0, 0}},
    };
    // A size that is not valid must be answered before the division, since there is nothing to
    // divide by.
    const media::PointF unsized = ScreenControls::pointOfInterest({10, 10}, QSizeF(), true);
    EXPECT_EQ(unsized, (media::PointF{0.5, 0.5})) << "a preview without a size: the centre";
    for (const Case& c : cases) {
        const media::PointF p = ScreenControls::pointOfInterest(c.tap, bounds, c.back);
        EXPECT_DOUBLE_EQ(p.x, c.point.x) << c.tap.x() << "," << c.tap.y() << (c.back ? " back" : " front");
        EXPECT_DOUBLE_EQ(p.y, c.point.y) << c.tap.x() << "," << c.tap.y() << (c.back ? " back" : " front");
    }
    struct Swipe {
        QPointF translation;
        SwipeDirection direction;
    };
    // The longer axis decides the direction, and 50 points is the shortest drag that counts: -50
    // is a swipe and -49 is none. On a tie such as (55, 55) the vertical axis wins, so the answer
    // is down.
    const Swipe swipes[] = {{{60, 10}, SwipeDirection::right}, {{-50, 0}, SwipeDirection::left}, {{-49, 0}, SwipeDirection::none},
                            {{10, -80}, SwipeDirection::up},    {{30, 60}, SwipeDirection::down},  {{55, 55}, SwipeDirection::down}};
    for (const Swipe& s : swipes)
        EXPECT_EQ(ScreenControls::swipeDirection(s.translation), s.direction) << s.translation.x() << "," << s.translation.y();
}

// Follows one mark through its life by moving the clock to just before and just after each step:
// shrink at once, settle at 0.3 s, fade at 0.6 s. The animations are ended by hand with finish, so
// the checks of the delayed steps do not depend on how far an animation has run.
TEST_F(ScreenControlsTest, AClickOnThePreviewShowsTheFocusMarkThatSettlesAndFades)
{
    // A black preview, so that the mark is what shows.
    screen().videoCamera->stop();
    // The camera has to be stopped before this, or its next frame would cover the black preview
    // and the two window pictures would differ for another reason than the mark.
    screen().filterView->setImage(gpu::Image());
    const QImage before = paintedWindow(&window());
    const QPoint at = inPreview(QPoint(300, 150));
    click(&window(), at);
    EXPECT_EQ(count("handleTap"), 1);
    // A QPointer turns null when the mark is deleted, so a mark that is replaced or removed cannot
    // leave a dangling pointer in the test.
    QPointer<BundleImageView> mark = screen().parts().screenControls.focusImg;
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->parentWidget(), screen().filterView);
    // The mark is 100 x 70, so a click at (300, 150) puts its corner at (300 - 50, 150 - 35) =
    // (250, 115).
    EXPECT_EQ(mark->geometry(), QRect(250, 115, 100, 70)) << "centred on the click";
    EXPECT_EQ(mark->imageName(), "focusImg");
    const QRect markInWindow(at - QPoint(50, 35), QSize(100, 70));
    EXPECT_GT(differingPixels(before, paintedWindow(&window()), markInWindow, 40), 100) << "the bracket is painted";

    // The mark's two animations are found by their object names. Renaming them in the mark makes
    // these lookups return null and ends the test at the assertion below.
    AnimatedValue* scale = mark->findChild<AnimatedValue*>("scale");
    AnimatedValue* fade = mark->findChild<AnimatedValue*>("alpha");
    ASSERT_TRUE(scale && fade);
    EXPECT_EQ(scale->target(), 0.95) << "shrinking";
    EXPECT_EQ(scale->lastStyle()->duration, 0.3);
    scale->finish();
    EXPECT_EQ(mark->scale(), 0.95);
    // 0.29 s and then 0.02 s more stand on either side of the settle step at 0.3 s. The first
    // check shows that the picture does not change early, the second that it has changed by 0.31
    // s.
    advance(0.29);
    EXPECT_EQ(mark->imageName(), "focusImg");
    advance(0.02);
    EXPECT_EQ(mark->imageName(), "focusImgOn");
    EXPECT_EQ(mark->scale(), 1.0);
    EXPECT_EQ(alpha(mark), 1.0);
    EXPECT_FALSE(fade->isAnimating());
    // The clock stands at 0.31 s after the click, so this brings it to 0.59 s with no fade yet,
    // and the next 0.02 s to 0.61 s, when the fade has begun.
    advance(0.28);
    EXPECT_FALSE(fade->isAnimating());
    advance(0.02);
    EXPECT_EQ(fade->target(), 0.0);
    EXPECT_EQ(fade->lastStyle()->duration, 0.3);
    fade->finish();
    EXPECT_EQ(alpha(mark), 0.0) << "faded out";

    // A new click replaces the mark; the pending steps of the old one act on the new.
    click(&window(), inPreview(QPoint(250, 100)));
    // The second click comes 0.1 s after the first. The later wait of 0.25 s ends 0.35 s after the
    // first click but only 0.25 s after the second, so a settle seen then can only come from the
    // first click's pending step.
    advance(0.1);
    click(&window(), inPreview(QPoint(200, 200)));
    // Three clicks have been made by now and one mark is left, so a click takes away the old mark
    // before it adds its own.
    EXPECT_EQ(screen().filterView->findChildren<BundleImageView*>().size(), 1u);
    QPointer<BundleImageView> newest = screen().parts().screenControls.focusImg;
    advance(0.25);
    EXPECT_EQ(newest->imageName(), "focusImgOn") << "the first click's settle, on the newest mark";
}

// With the automatic setting off, a tap focuses once at the point and moves the exposure there in
// camera mode 0 but not in modes 1 and 2. With it on, focus and exposure both become continuous.
TEST_F(ScreenControlsTest, ATapFocusesTheCameraAndLeavesTheExposureOfTheManualModesAlone)
{
    // The last pixel of the 480 x 358 preview gives 479 / 480 = 0.998 and 357 / 358 = 0.997, which
    // is why the points are compared with a tolerance of 0.01.
    const QPoint bottomRight = inPreview(QPoint(479, 357));
    struct Case {
        int cameraMode;
        bool exposureFollows;
    };
    // The session paused (its camera kept), so that no focus run of the frames races the checks.
    screen().parts().session.pauseCamera();
    // The pause does not have to be complete when pauseCamera returns, so the test waits until the
    // camera reports that it no longer runs.
    ASSERT_TRUE(pumpUntil([&] { return !screen().videoCamera->isRunning(); }));
    ASSERT_TRUE(screen().videoCamera->videoDevice());
    // The stored setting (on by default) read at the first layout, switched off.
    EXPECT_TRUE(screen().parts().screenControls.autoFocus);
    screen().parts().screenControls.autoFocus = false;
    const int automatic = count("$$$$ setAutoFocus");
    // Mode 0 comes last, so the loop leaves the screen in it for the automatic part below.
    for (const Case c : {Case{1, false}, Case{2, false}, Case{0, true}}) {
        SCOPED_TRACE(c.cameraMode);
        screen().parts().cameraModes.cameraMode = c.cameraMode;
        // Puts the device into a known state that differs from what the tap should set. A point of
        // 0.5 that becomes 1 was moved by the tap, and one that stays at 0.5 was left alone,
        // whatever the earlier round did.
        device->lockForConfiguration();
        device->setExposurePointOfInterest({0.5, 0.5});
        device->setExposureMode(media::ExposureMode::continuousAutoExposure);
        device->setFocusPointOfInterest({0.5, 0.5});
        device->setFocusModeLocked(0.6f);
        device->unlockForConfiguration();
        // Hidden beforehand, so that an alpha of 1 after the click shows that the tap itself
        // brought the strip up.
        setAlpha(screen().outlets().focusControlView, 0);
        click(&window(), bottomRight);
        EXPECT_NEAR(device->focusPointOfInterest().x, 1, 0.01);
        EXPECT_NEAR(device->focusPointOfInterest().y, 1, 0.01) << "the back camera";
        EXPECT_EQ(device->focusMode(), media::FocusMode::autoFocus);
        EXPECT_NEAR(device->exposurePointOfInterest().x, c.exposureFollows ? 1 : 0.5, 0.01);
        EXPECT_EQ(device->exposureMode(),
                  c.exposureFollows ? media::ExposureMode::autoExpose : media::ExposureMode::continuousAutoExposure);
        // The back camera's focus strip shows at the lens position, and again after the focus run.
        EXPECT_EQ(alpha(screen().outlets().focusControlView), 1.0);
        EXPECT_FLOAT_EQ(screen().outlets().focusControl->value(), 0.6f) << "the lens position";
        // Moves the lens as a finished focus run would. The slider still shows 0.6 from the tap,
        // so a later 0.25 proves a second reading of the lens position.
        device->lockForConfiguration();
        device->setFocusModeLocked(0.25f);
        device->unlockForConfiguration();
        // Brackets the second reading at half a second: not yet at 0.49 s, done by 0.51 s.
        advance(0.49);
        EXPECT_NE(screen().outlets().focusControl->value(), 0.25f);
        advance(0.02);
        EXPECT_FLOAT_EQ(screen().outlets().focusControl->value(), 0.25f);
    }
    // The three taps of the loop must not have gone through the automatic path, so its line count
    // is unchanged.
    EXPECT_EQ(count("$$$$ setAutoFocus"), automatic);

    // The automatic focus setting: continuous focus and exposure at the point.
    screen().parts().screenControls.autoFocus = true;
    click(&window(), inPreview(QPoint(0, 0)));
    EXPECT_EQ(count("$$$$ setAutoFocus"), automatic + 1);
    EXPECT_NEAR(device->focusPointOfInterest().x, 0, 0.01);
    EXPECT_EQ(device->focusMode(), media::FocusMode::continuousAutoFocus);
    EXPECT_EQ(device->exposureMode(), media::ExposureMode::continuousAutoExposure);

    // A refused lock ends the step; only the manual focus says so.
    device->setConfigurationLockAvailable(false);
    // The earlier tap left the focus point at 0 and this one aims at the middle, 0.5. An x still
    // near 0 shows that nothing was set without the lock.
    click(&window(), inPreview(QPoint(240, 179)));
    EXPECT_NEAR(device->focusPointOfInterest().x, 0, 0.01);
    screen().parts().screenControls.autoFocus = false;
    click(&window(), inPreview(QPoint(240, 179)));
    EXPECT_TRUE(log.contains("Error locking device for manual focus: "));
    EXPECT_NEAR(device->focusPointOfInterest().x, 0, 0.01);
    device->setConfigurationLockAvailable(true);
}

// The drags run through the same window events as a click, so the test also checks that the swipe
// gesture and the tap gesture do not answer the same press.
TEST_F(ScreenControlsTest, DragsOnThePreviewStepThroughTheFilmsSideways)
{
    // The screen's own film panel steps: to the left the next film, to the right the previous.
    FilterViewController* panel = screen().outlets().filterViewController;
    ASSERT_NE(panel, nullptr);
    panel->setFilterByName("Nature.png");
    const QPoint middle = inPreview(QPoint(240, 179));
    // Moves by (-120, -10): the sideways part is the longer one and is past 50 points, so the
    // slight slant does not matter.
    drag(&window(), middle, middle - QPoint(120, 10));
    EXPECT_EQ(count("Swipe Left"), 1);
    EXPECT_EQ(FilterSettings::shared().filterName(), std::string(defaultFilterNames[1]));
    drag(&window(), middle, middle + QPoint(100, 0));
    EXPECT_EQ(count("Swipe Right"), 1);
    EXPECT_EQ(FilterSettings::shared().filterName(), "Nature.png");
    // Up, down and short drags change nothing and focus nothing.
    const int taps = count("handleTap");
    drag(&window(), middle, middle - QPoint(0, 100));
    drag(&window(), middle, middle + QPoint(10, 90));
    drag(&window(), middle, middle + QPoint(30, 0));
    EXPECT_EQ(FilterSettings::shared().filterName(), "Nature.png");
    EXPECT_EQ(count("Swipe Left") + count("Swipe Right"), 2);
    EXPECT_EQ(count("handleTap"), taps);
}

// At most one of the two panels is open, because both rest at the same place on the screen. Their
// alpha is the open or closed state and changes at once; the slide and the presented alpha follow
// it, so finishSlide is needed before a position or a painted colour is checked.
TEST_F(ScreenControlsTest, TheLensAndWhiteBalanceButtonsSlideTheirPanelsAndCloseEachOther)
{
    QWidget* lens = screen().outlets().cameraSelectView;
    QWidget* wb = screen().outlets().WBPanel;
    const QPoint home = lens->pos();
    const QRect leftHalf(inPreview(QPoint(20, 100)), QSize(200, 150));
    // Brightness of the area the picker will cover, measured while it is closed, to compare with
    // once the picker's dark ground is over it.
    const double openPreview = meanColor(paintedWindow(&window()), leftHalf).luma();

    click(&window(), centreOf(screen().outlets().cameraFrontBtn));
    EXPECT_EQ(count("touch_cameraFront"), 1);
    EXPECT_EQ(alpha(lens), 1.0) << "open at once for whoever asks";
    // The flag goes off while the picker is open and comes back when the picker closes, including
    // when another panel's button closes it.
    EXPECT_FALSE(screen().volumeTouchEnable);
    EXPECT_TRUE(isSliding(lens));
    EXPECT_EQ(slideCurve(lens), AnimationCurve::easeIn(0.2));
    EXPECT_LE(lens->x(), home.x());
    finishSlide(lens);
    EXPECT_EQ(lens->pos(), home);
    EXPECT_LT(meanColor(paintedWindow(&window()), leftHalf).luma(), openPreview - 20) << "the picker's dark ground";

    // The white-balance button closes the lens picker first and opens its panel for the camera.
    click(&window(), centreOf(screen().outlets().wbBtn));
    EXPECT_EQ(alpha(lens), 0.0);
    EXPECT_TRUE(screen().volumeTouchEnable);
    EXPECT_EQ(alpha(wb), 1.0);
    EXPECT_EQ(slideCurve(lens), AnimationCurve::easeOut(0.2)) << "closing";
    EXPECT_EQ(slideCurve(wb), AnimationCurve::easeIn(0.2));
    EXPECT_TRUE(screen().whiteBalanceController()->isOpened);
    // Opening hands the panel the session's present device, so its balance changes go to the
    // camera that is running.
    EXPECT_EQ(screen().whiteBalanceController()->videoDevice, device);
    finishSlide(lens);
    finishSlide(wb);
    EXPECT_EQ(lens->pos(), home - QPoint(5, 0)) << "closed 5 points to the left";
    EXPECT_EQ(wb->pos(), home);
    EXPECT_EQ(presentedAlpha(lens), 0.0);

    // The lens button closes the white-balance panel; a tap on the preview closes what is open.
    click(&window(), centreOf(screen().outlets().cameraFrontBtn));
    EXPECT_EQ(alpha(wb), 0.0);
    EXPECT_EQ(alpha(lens), 1.0);
    click(&window(), inPreview(QPoint(400, 300)));
    EXPECT_EQ(alpha(lens), 0.0);
    click(&window(), centreOf(screen().outlets().wbBtn));
    // Comes while the opening slide is still unfinished. The button goes by the panel's state and
    // not by its position, so the click still closes it.
    click(&window(), centreOf(screen().outlets().wbBtn));
    EXPECT_EQ(alpha(wb), 0.0) << "the second click closes it";
}

// The depth setting is looked at before anything opens: the panel stays hidden, its controller
// stays closed and one notice explains why.
TEST_F(ScreenControlsTest, InDepthModeTheWhiteBalanceButtonOnlyShowsANotice)
{
    screen().parts().session.enableDepthMap = true;
    click(&window(), centreOf(screen().outlets().wbBtn));
    EXPECT_EQ(alpha(screen().outlets().WBPanel), 0.0);
    EXPECT_FALSE(screen().whiteBalanceController()->isOpened);
    const auto notices = screen().outlets().mainView->findChildren<TextNotice*>();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.front()->text(), "Portrait mode off to use it.");
    screen().parts().session.enableDepthMap = false;
}

// Checks both paths of touch_capture. With a time set, a countdown view is made and the picture
// follows when it ends; with 0 there is no view and the picture is queued on the main queue.
TEST_F(ScreenControlsTest, TheSelfTimerCountsDownThenTakesThePictureAndNoTimerTakesItAtOnce)
{
    // The still capture's first step asks for a location: one line per picture.
    auto pictures = [&] { return count("📍 [requestSingleLocationUpdate] Requesting location update"); };
    const int before = pictures();
    screen().parts().shutter.timerTime = 3;
    screen().parts().screenControls.touch_capture();
    EXPECT_EQ(count("touch_capture"), 1);
    QPointer<CountdownTimerView> countdown = screen().parts().shutter.countDown;
    ASSERT_TRUE(countdown);
    EXPECT_EQ(countdown->parentWidget(), &screen());
    EXPECT_EQ(countdown->geometry(), QRect(322, 95, 200, 200));
    EXPECT_EQ(countdown->remaining(), 3);
    EXPECT_EQ(countdown->color(), QColor(Qt::white));
    EXPECT_EQ(countdown->font(), Bundle::font(QStringLiteral("HelveticaNeue-Light"), 80));
    EXPECT_TRUE(countdown->isVisible());
    advance(1.0);
    EXPECT_EQ(countdown->remaining(), 2);
    // Brings the clock to 2.98 s, still without a picture; the next 0.03 s passes the end of the
    // count at 3 s.
    advance(1.98);
    EXPECT_EQ(pictures(), before);
    advance(0.03);
    EXPECT_EQ(pictures(), before + 1) << "the picture at 3 s";
    // The events have to run before the QPointer is checked, so that a deletion left for the event
    // loop has taken place. The shutter's own pointer must be cleared as well, or it would keep
    // pointing at a view that is gone.
    pumpEvents();
    EXPECT_FALSE(countdown) << "gone at the end of its count";
    EXPECT_EQ(screen().parts().shutter.countDown, nullptr);

    advance(1); // the shutter opens again
    screen().parts().shutter.timerTime = 0;
    screen().parts().screenControls.touch_capture();
    EXPECT_EQ(screen().parts().shutter.countDown, nullptr);
    EXPECT_EQ(pictures(), before + 1);
    runMainQueue();
    EXPECT_EQ(pictures(), before + 2) << "on the next turn of the main queue";
    // Both photos finish before the screen goes.
    EXPECT_TRUE(photosFinished());
}

// The preview controls' steps, counting the screen-ratio refreshes.
struct RefreshCounter final : ScreenSteps {
    // Calls of refreshScreenRatio since the test last set it to 0, which it does at the start of
    // each case.
    int refreshes = 0;
    // The steps below are pure fillers: a fixed ratio and empty bodies, so that the controls can
    // run without touching the real preview.
    int ratio() const override { return 0; }
    void setRatio(int) override {}
    void refreshScreenRatio() override { ++refreshes; }
    void updateGrid() override {}
    void configureZoomSlider() override {}
    void changeCameraDevice(const std::shared_ptr<media::CaptureDevice>&) override {}
};

// An action rounds the slider's value to hundredths, writes it back to the slider and compares it
// with the kept opacity. Only a different value is kept, logged and followed by a refresh.
TEST_F(ScreenControlsTest, OpacitiesAreKeptInHundredthsAndTheSameValueChangesNothing)
{
    // The screen's controls over a counting fake of the preview controls.
    RefreshCounter preview;
    // A second set of controls beside the screen's own, with the real session, modes, shutter and
    // reset but the counting preview. Its opacities start at their defaults, whatever the screen's
    // own controls hold.
    ScreenControls controls(screen().outlets(),
                            ScreenControls::Peers{screen().parts().session, screen().parts().cameraModes, screen().parts().shutter, preview,
                                                  screen().parts().cameraReset},
                            screen(), screen().owner());
    const int& refreshes = preview.refreshes;
    struct Case {
        // Pointers to members let one loop drive both sliders. An action and the opacity in the
        // same row have to belong together.
        void (ScreenControls::*action)(CustomSlider_edit&);
        float ScreenControls::*opacity;
        const char* line;
        // Refreshes expected for one change of value: one for the film's opacity and two for the
        // effect's.
        int refreshes;
    };
    const Case cases[] = {{&ScreenControls::change_filterOpacity, &ScreenControls::filterOpacity, "change_filterOpacity >> 0.46", 1},
                          {&ScreenControls::chage_effectOpacity, &ScreenControls::effectOpacity, "effect Opacity >> 0.46", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        preview.refreshes = 0;
        CustomSlider_edit slider;
        EXPECT_EQ(controls.*c.opacity, 0.8f);
        slider.setValue(0.456f);
        (controls.*c.action)(slider);
        EXPECT_EQ(slider.value(), 0.46f);
        EXPECT_EQ(controls.*c.opacity, 0.46f);
        EXPECT_EQ(count(c.line), 1);
        EXPECT_EQ(refreshes, c.refreshes);
        // 46.49 hundredths round to 46, which is the 0.46 already kept, so there is no new line
        // and no new refresh.
        slider.setValue(0.4649f);
        (controls.*c.action)(slider);
        EXPECT_EQ(count(c.line), 1) << "the same value again";
        EXPECT_EQ(refreshes, c.refreshes);
        // 0.125 has an exact binary form, so this is a true half: 12.5 hundredths become 13 and
        // not the even 12.
        slider.setValue(0.125f);
        (controls.*c.action)(slider);
        EXPECT_EQ(controls.*c.opacity, 0.13f) << "a half rounds away from zero";
    }
}

TEST_F(ScreenControlsTest, TheVideoEditorsSaveShowsItsOutcomeAndItsCloseResumesTheCamera)
{
    const QString movie = homeDir() + "/edited.mov";
    writeShortMovie(movie);
    screen().saveVideo(movie);
    // The library answers later and the notice is put up from the main queue, so the wait has to
    // keep running that queue or it would never see the notice.
    ASSERT_TRUE(pumpUntil([&] {
        runMainQueue();
        return NoticeView::current() != nullptr;
    }));
    NoticeView* notice = NoticeView::current();
    EXPECT_EQ(notice->label->text(), "SAVE COMPLETE");
    EXPECT_EQ(notice->parentWidget(), &screen()) << "the top-most screen";
    EXPECT_EQ(notice->frame(), NoticeView::frameFor(QSizeF(screen().size()), 2, 0));
    const auto videos = media::PhotoLibrary::shared().fetchAssets({});
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(videos.front().mediaType, media::AssetMediaType::video);
    EXPECT_TRUE(videos.front().albumIdentifier.isEmpty()) << "no album";
    // The first notice has to be gone before the next save, since the wait there ends as soon as
    // any notice is current.
    advance(NoticeView::kAutoHideSeconds);
    EXPECT_EQ(NoticeView::current(), nullptr);
    EXPECT_TRUE(QFile::exists(movie)) << "a file outside the private temporary folder is left alone";

    // An export of the older video editor (private temporary folder) goes once the library answered.
    ASSERT_TRUE(Paths::ensureDir(Paths::temporary()));
    const QString exported = QDir(Paths::temporary()).filePath("0A1B2C3D-0000-4000-8000-000000000001.mp4");
    writeShortMovie(exported);
    screen().saveVideo(exported);
    ASSERT_TRUE(pumpUntil([&] {
        runMainQueue();
        return NoticeView::current() != nullptr;
    }));
    EXPECT_EQ(NoticeView::current()->label->text(), "SAVE COMPLETE");
    EXPECT_FALSE(QFile::exists(exported));
    EXPECT_EQ(media::PhotoLibrary::shared().fetchAssets({}).size(), 2u) << "the library keeps its own copy";
    advance(NoticeView::kAutoHideSeconds);

    // A file the library refuses: the reason in a line and the application's text.
    screen().saveVideo(homeDir() + "/missing.mov");
    ASSERT_TRUE(pumpUntil([&] {
        runMainQueue();
        return NoticeView::current() != nullptr;
    }));
    EXPECT_EQ(NoticeView::current()->label->text(), Bundle::localizedString("Save failed"));
    EXPECT_TRUE(log.contains("❌ [ViewController] saveVideo: "));

    // The save button exports through the open editor, when there is one.
    screen().exportRequested();
    EditorRecorder editor;
    screen().parts().screenControls.videoEditor = &editor;
    screen().exportRequested();
    EXPECT_EQ(editor.exports, 1);
    screen().parts().screenControls.videoEditor = nullptr;
    // An editor that has gone leaves nothing to export through.
    auto* gone = new EditorRecorder;
    screen().parts().screenControls.videoEditor = gone;
    delete gone;
    // The held pointer turns null by itself when the editor is destroyed, so the request after it
    // finds no editor instead of a dead one.
    EXPECT_FALSE(screen().parts().screenControls.videoEditor);
    screen().exportRequested();

    // The editor's close answer frees the volume keys a second later and nothing else: the camera
    // resumes on the navigator's closing event, running or stopped.
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "stopped");
        if (!running)
            screen().videoCamera->stop();
        screen().parts().session.volumeShutterBlock = true;
        // Emptied in each round, so the absence checks below speak of this close alone and not of
        // what the camera logged before.
        log.clear();
        screen().editorClosed();
        advance(0.99);
        EXPECT_TRUE(screen().parts().session.volumeShutterBlock);
        advance(0.02);
        EXPECT_FALSE(screen().parts().session.volumeShutterBlock);
        EXPECT_FALSE(log.contains("📍 [requestSingleLocationUpdate] Requesting location update"));
        EXPECT_EQ(count("needCameraReset"), 0);
    }
}

// Compares the painted picture with its own colour before the change, so the test does not depend
// on the exact shade of the camera's frames.
TEST_F(ScreenControlsTest, TheTemperatureDialCoolsOrWarmsThePictureAndAutoReturnsIt)
{
    const QRect beside(inPreview(QPoint(260, 40)), QSize(200, 280)); // right of the panel
    auto blueOverRed = [&] {
        const MeanColor c = meanColor(paintedWindow(&window()), beside);
        // Blue less red: it grows as the picture gets cooler and falls as it gets warmer, while an
        // even change of brightness on a grey picture leaves it near zero.
        return c.b - c.r;
    };
    const double natural = blueOverRed();
    click(&window(), centreOf(screen().outlets().wbBtn));
    finishSlide(screen().outlets().WBPanel);
    WhiteBalanceController* panel = screen().whiteBalanceController();
    // mapTo takes a point in the slider's own coordinates, so the slider's position is taken off
    // the centre of its frame first.
    const QPoint dial = panel->wbSlider->mapTo(&window(), panel->wbSlider->frame().center() - panel->wbSlider->pos());

    // Dragged right, towards the blue end: a lower temperature, a bluer picture.
    drag(&window(), dial, dial + QPoint(150, 0), 8);
    // Ends the dial's movement, so that the temperature and labels read next are the final ones.
    panel->wbSlider->finishAnimations();
    EXPECT_TRUE(panel->wbLabel->text().endsWith(" K"));
    EXPECT_LT(panel->temp, 3000);
    EXPECT_EQ(panel->wbPresetLabel->text(), WhiteBalanceController::presetName(panel->temp, false));
    // The new balance shows only in frames that arrive after it was set, so the colour is waited
    // for and not read once.
    EXPECT_TRUE(pumpUntil([&] { return blueOverRed() > natural + 15; })) << natural << " then " << blueOverRed();
    // Far to the left: a warmer picture.
    for (int i = 0; i < 4; ++i)
        drag(&window(), dial, dial - QPoint(150, 0), 6);
    panel->wbSlider->finishAnimations();
    EXPECT_GT(panel->temp, 6000);
    EXPECT_TRUE(pumpUntil([&] { return blueOverRed() < natural - 15; })) << natural << " then " << blueOverRed();
    // The automatic button returns the camera's own balance.
    click(&window(), panel->autoButton->mapTo(&window(), panel->autoButton->rect().center()));
    EXPECT_TRUE(pumpUntil([&] {
        runMainQueue();
        return panel->wbPresetLabel->text() == "AUTO";
    }));
    // The margin of 6 is narrower than the 15 asked of the cool and warm pictures, so a cast left
    // over from the dial would not pass as the natural balance.
    EXPECT_TRUE(pumpUntil([&] { return std::abs(blueOverRed() - natural) < 6; })) << natural << " then " << blueOverRed();
}
