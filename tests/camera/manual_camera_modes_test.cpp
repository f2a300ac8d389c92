// The camera modes as a person meets them: the mode button goes between the automatic and the
// manual panel with two light impacts; the long-exposure mode comes back only from the stored
// key, with its time strip above the preview; a reset in manual mode returns to automatic; in
// depth mode the manual panel first switches the portrait effect off; a mode chosen before the
// camera is ready is only stored.
#include "camera/ViewController.h"

#include "camera/layout/TextNotice.h"
#include "camera/manual/CameraModes.h"
#include "camera/session/CameraReset.h"
#include "camera/session/CameraSelectViewController.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "controls/BiasSliderView.h"
#include "controls/LiveTimeControlView.h"
#include "controls/PageViewPicker.h"
#include "controls/PickerDials.h"
#include "controls/ShakeDetectionView.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureDevice.h"
#include "platform/Haptics.h"
#include "platform/UserDefaults.h"
#include "ui/controls/BundleImage.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewSlide.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraEnv;
using kiplo::camera::testing::CameraScreenTest;
using namespace kiplo::testing;

namespace {

// Empty when the key was never written, which differs from a stored 0. A check for 0 therefore
// also proves that something was stored.
std::optional<std::int64_t> storedMode() { return UserDefaults::standard().optionalInteger("cameraModeKey"); }

// SetUp does not load the screen. Tests first write the stored keys or choose the cameras, then
// call start(), because the stored mode is picked up during loading.
class CameraModesTest : public CameraScreenTest {
protected:
    void SetUp() override { haptics = recordHaptics(); }
    void TearDown() override
    {
        // The camera may be absent if a test ends before the screen has loaded, so the pointer is
        // checked first.
        if (screen().videoCamera)
            screen().videoCamera->stop();
    }
    // Load, first layout, the normal flow's reset and the device observers.
    void start()
    {
        // The order matters: loading queues work on the main queue, and some of what follows is
        // delayed and needs the clock moved. Without the manual camera's session a mode change
        // only stores its key, so the tests cannot begin before it exists.
        load();
        runMainQueue();
        advance(0.5);
        ASSERT_TRUE(screen().parts().cameraModes.menualCamera.session);
    }
    void pressModeButton()
    {
        // Clicks through the window at the button's centre, so the button has to be shown and
        // reachable there. Tests that have not shown the window call touch_cameraMode() instead.
        BundleImageButton* button = screen().outlets().modeBtn;
        click(&window(), button->mapTo(&window(), button->rect().center()));
    }
    // The cast is needed because screen() is not const; nothing is changed. The search goes
    // through all descendants of the screen, so a strip left behind under another parent widget is
    // counted too.
    int strips() const { return int(const_cast<CameraModesTest*>(this)->screen().findChildren<LiveTimeControlView*>().size()); }
    // The panels as the last switch left them: automatic (readouts and bias wheel) or manual.
    void expectPanels(bool manual, bool isoShown = true)
    {
        ViewController& s = screen();
        EXPECT_EQ(alpha(s.outlets().autoPanel), manual ? 0 : 1);
        EXPECT_EQ(alpha(s.outlets().biasSlider), manual ? 0 : 1);
        EXPECT_EQ(alpha(s.outlets().iso_slider), manual && isoShown ? 1 : 0);
        EXPECT_EQ(alpha(s.outlets().shutter_slider), manual ? 1 : 0);
    }

    std::shared_ptr<RecordingHapticsSink> haptics;
};

} // namespace

TEST_F(CameraModesTest, TheModeButtonGoesBetweenAutomaticAndManualWithTwoLightImpacts)
{
    start();
    ViewController& s = screen();
    show();
    // Kept for the whole test: the button changes the mode on the same device, and its exposure
    // mode is checked again at the end.
    const auto device = s.parts().session.cameraDevice;
    EXPECT_EQ(s.parts().cameraModes.cameraMode, 0);
    pressModeButton();
    EXPECT_EQ(s.parts().cameraModes.cameraMode, 1);
    EXPECT_EQ(storedMode(), 1);
    EXPECT_EQ(count("touch_cameraMode"), 1);
    EXPECT_EQ(count("changeCameraMode cameraMode : 1"), 1);
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);
    // The clock goes to 0.29 s and then to 0.31 s, so the second impact has to fall between the
    // two.
    advance(0.29);
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 1);
    advance(0.02);
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 2) << "the second 0.3 s later";

    // The manual panel: the dials faded in over 0.3 s (ease-in), the badge and button changed.
    expectPanels(true);
    // Read before finishSlide() below ends the fade. The result is optional, so it is asserted
    // before its fields are used.
    const auto curve = slideCurve(s.outlets().iso_slider);
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->kind, AnimationCurve::Kind::easeIn);
    EXPECT_EQ(curve->duration, 0.3);
    EXPECT_EQ(s.outlets().mode_image->imageName(), "mode_shutter");
    EXPECT_EQ(s.outlets().mode_image->size(), QSize(18, 18));
    EXPECT_EQ(s.outlets().modeBtn->imageName(), "modeBtnAuto");
    // The dials stand on the camera's exposure: the ISO dial's values inside the format's range.
    const auto format = device->activeFormat();
    EXPECT_GE(s.outlets().iso_slider->data().front(), format.minISO);
    EXPECT_LE(s.outlets().iso_slider->data().back(), format.maxISO);

    // The painted window shows both dials over the preview.
    advance(0.5);
    // Both fades are brought to their end before the picture is taken; a half-faded dial would
    // make the comparison with the automatic picture depend on timing.
    for (QWidget* dial : {static_cast<QWidget*>(s.outlets().iso_slider), static_cast<QWidget*>(s.outlets().shutter_slider)})
        finishSlide(dial);
    waitForPaint();
    const QImage manual = paintedWindow(&window());

    pressModeButton();
    EXPECT_EQ(s.parts().cameraModes.cameraMode, 0);
    EXPECT_EQ(storedMode(), 0);
    // Two impacts from the first press and one from this one. This press's second impact is not
    // due yet, since the clock has not moved since the click.
    EXPECT_EQ(haptics->impacts(ImpactStyle::light), 3);
    expectPanels(false);
    EXPECT_EQ(s.outlets().mode_image->imageName(), "mode_auto");
    EXPECT_EQ(s.outlets().mode_image->size(), QSize(35, 18));
    EXPECT_EQ(s.outlets().modeBtn->imageName(), "modeBtn");
    EXPECT_EQ(device->exposureMode(), media::ExposureMode::continuousAutoExposure) << "the camera meters again";
    for (QWidget* dial : {static_cast<QWidget*>(s.outlets().iso_slider), static_cast<QWidget*>(s.outlets().shutter_slider)})
        finishSlide(dial);
    waitForPaint();
    const QImage automatic = paintedWindow(&window());
    for (QWidget* dial : {static_cast<QWidget*>(s.outlets().iso_slider), static_cast<QWidget*>(s.outlets().shutter_slider)}) {
        // Each dial is compared within its own rectangle, in window coordinates, so changes
        // elsewhere on the screen cannot stand in for a dial that failed to appear.
        const QRect r(dial->mapTo(&window(), QPoint(0, 0)), dial->size());
        EXPECT_GT(differingPixels(manual, automatic, r, 40), 100) << dial->objectName().toStdString() << " painted only in manual";
    }
}

TEST_F(CameraModesTest, AStoredLongExposureComesBackWithItsStripAndTheButtonLeavesItForAutomatic)
{
    // Both keys are written before start(), since the mode and the strip's time are restored while
    // the screen loads. The time 0.8 is one of the strip's steps, so it can be selected exactly.
    UserDefaults::standard().set("cameraModeKey", Value(std::int64_t(2)));
    UserDefaults::standard().set(LiveTimeControlView::valueKey, Value(0.8));
    start();
    ViewController& s = screen();
    EXPECT_EQ(s.parts().cameraModes.cameraMode, 2);
    EXPECT_EQ(count("long exposure mode"), 1);
    expectPanels(true, false);
    // This waits in real time with events running, unlike advance(). A fade started by mistake
    // would have time to show, and presentedAlpha() reads what is on show, not the value aimed at.
    QTest::qWait(150);
    EXPECT_EQ(presentedAlpha(s.outlets().iso_slider), 0) << "not fading in behind the strip";
    EXPECT_EQ(s.outlets().mode_image->picture(), BundlePicture::symbol("circle.dashed"));
    EXPECT_EQ(s.outlets().mode_image->size(), QSize(18, 18));
    EXPECT_EQ(s.outlets().modeBtn->imageName(), "modeBtnAuto");
    ASSERT_EQ(strips(), 1);
    LiveTimeControlView* strip = s.parts().cameraModes.liveTimeControlView;
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->parentWidget(), &s);
    // CameraModes serves as the strip's delegate through a base class. The cast gives the address
    // of that base part, which is the pointer the strip holds.
    EXPECT_EQ(strip->delegate, static_cast<Delegate_LiveTimeControlView*>(&s.parts().cameraModes));
    const QRect preview(s.filterView->mapTo(&s, QPoint(0, 0)), s.filterView->size());
    // The strip's parent is the screen, so the preview is first mapped to screen coordinates. It
    // is inset by 80 on both sides, hence 160 off the width: a preview 390 wide would give a strip
    // 230 wide, 4 below the preview's top.
    EXPECT_EQ(strip->geometry(), QRect(preview.left() + 80, preview.top() + 4, preview.width() - 160, 110));
    EXPECT_FLOAT_EQ(strip->selectedDuration(), 0.8f) << "the stored time restored";
    const std::vector<float> times = strip->pageViewPicker()->exposureValues();
    // The five times are 0.2, 0.4, 0.6, 0.8 and 1.0. The ends are compared as floats with a small
    // tolerance, because steps of 0.2 are not exact in binary.
    ASSERT_EQ(times.size(), 5u) << "0.2 to 1.0 by 0.2";
    EXPECT_FLOAT_EQ(times.front(), 0.2f);
    EXPECT_FLOAT_EQ(times.back(), 1.0f);

    // The strip keeps to the preview when the screen lays out again.
    show();
    s.filterView->move(s.filterView->pos() + QPoint(10, 5));
    const QRect moved(s.filterView->mapTo(&s, QPoint(0, 0)), s.filterView->size());
    // No queue is run after the move, so the strip has to follow the preview at once.
    EXPECT_EQ(strip->geometry(), QRect(moved.left() + 80, moved.top() + 4, moved.width() - 160, 110));

    // Picking 0.6: the exposure time and four times it for the capture.
    strip->valueSelected(0.6f);
    EXPECT_FLOAT_EQ(float(s.parts().cameraModes.lognExposureTime), 0.6f);
    EXPECT_FLOAT_EQ(float(s.parts().cameraModes.liveCaptuerTime), 2.4f);
    EXPECT_TRUE(log.contains("setExposureTime liveCaptuerTime : 2.4"));

    // Two changes in mode 2 leave one strip.
    s.parts().cameraModes.changeCameraMode(2);
    s.parts().cameraModes.changeCameraMode(2);
    EXPECT_EQ(strips(), 1);
    // The button in long exposure goes to automatic, and the strip goes.
    pressModeButton();
    EXPECT_EQ(s.parts().cameraModes.cameraMode, 0);
    EXPECT_EQ(storedMode(), 0);
    EXPECT_EQ(strips(), 0);
    EXPECT_EQ(s.parts().cameraModes.liveTimeControlView, nullptr);
    expectPanels(false);
}

TEST_F(CameraModesTest, AStoredManualModeComesBackAndTheNextResetReturnsToAutomatic)
{
    UserDefaults::standard().set("cameraModeKey", Value(std::int64_t(1)));
    start();
    show();
    ViewController& s = screen();
    EXPECT_EQ(s.parts().cameraModes.cameraMode, 1);
    expectPanels(true);
    // A lens change resets the camera: automatic, and 0 stored.
    s.parts().cameraReset.resetCamera();
    EXPECT_EQ(s.parts().cameraModes.cameraMode, 0);
    EXPECT_EQ(storedMode(), 0);
    expectPanels(false);
    // The device is read through the session again, because the reset may have replaced it.
    EXPECT_EQ(s.parts().session.cameraDevice->exposureMode(), media::ExposureMode::continuousAutoExposure);
}

TEST_F(CameraModesTest, BeforeTheCameraIsReadyOrForAnUnknownModeOnlyTheKeyIsWritten)
{
    ViewController& s = screen();
    // Not loaded: the manual camera has no session yet.
    s.parts().cameraModes.touch_cameraMode();
    EXPECT_EQ(s.parts().cameraModes.cameraMode, 1);
    EXPECT_EQ(storedMode(), 1);
    EXPECT_EQ(count("menualCamera 설정 되지 않음"), 1);
    EXPECT_EQ(alpha(s.outlets().iso_slider), 1) << "the panels as they were made";
    EXPECT_EQ(s.outlets().mode_image->imageName(), "mode_auto");

    start();
    // One value on each side of the known modes 0 to 2. Both are stored and logged as given, while
    // panels, badge and strips must stay as they were.
    for (int mode : {3, -1}) {
        // Recorded on each pass instead of assumed, because start() has already restored mode 1
        // from the key stored above.
        const QString badge = s.outlets().mode_image->imageName();
        const double panel = alpha(s.outlets().autoPanel), iso = alpha(s.outlets().iso_slider);
        s.parts().cameraModes.changeCameraMode(mode);
        EXPECT_EQ(storedMode(), mode);
        EXPECT_EQ(count("changeCameraMode cameraMode : " + std::to_string(mode)), 1);
        EXPECT_EQ(alpha(s.outlets().autoPanel), panel) << mode;
        EXPECT_EQ(alpha(s.outlets().iso_slider), iso) << mode;
        EXPECT_EQ(s.outlets().mode_image->imageName(), badge) << mode;
        EXPECT_EQ(strips(), 0);
    }
}

TEST_F(CameraModesTest, ManualInDepthModeTurnsThePortraitEffectOffFirstAndSwitchesAgainFromAutomatic)
{
    // Has to exist before start() so that the session finds a camera with depth, and it stays in
    // force to the end of the test.
    CameraEnv cameras("front,back,depth");
    UserDefaults::standard().set("key_depthDataEnable", Value(true));
    start();
    ViewController& s = screen();
    CameraSelectViewController* picker = CameraSelectViewController::instance();
    // Confirms that the portrait effect really is on; without this the check that the switch turns
    // it off would prove nothing.
    ASSERT_TRUE(picker && picker->enableDepthMap());
    s.parts().cameraModes.touch_cameraMode();
    EXPECT_FALSE(picker->enableDepthMap()) << "the portrait effect off";
    EXPECT_FALSE(s.isDepthModeOn());
    const auto notices = s.outlets().mainView->findChildren<TextNotice*>();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.front()->text(), "Portrait effect OFF");
    EXPECT_EQ(alpha(s.outlets().iso_slider), 0) << "no manual panel yet";
    // A baseline is taken here because impacts may already have been counted; only an increase
    // after the delay matters.
    const int impacts = haptics->impacts(ImpactStyle::light);
    // The clock goes to 0.49 s and then to 0.51 s, so the repeated switch has to come between
    // them.
    advance(0.49);
    EXPECT_EQ(alpha(s.outlets().iso_slider), 0);
    advance(0.02);
    // The repeated switch toggles, so it ends in manual only if the mode stood at 0 beforehand.
    // Had the first call left it at 1, the repeat would have returned to automatic.
    EXPECT_EQ(s.parts().cameraModes.cameraMode, 1) << "from automatic to manual again";
    EXPECT_EQ(storedMode(), 1);
    EXPECT_GT(haptics->impacts(ImpactStyle::light), impacts) << "as the button does";
    expectPanels(true);
}

TEST_F(CameraModesTest, EachLongExposureLaysANewLevelGuideOverThePreview)
{
    start();
    ViewController& s = screen();
    s.parts().cameraModes.installShakeDetectionView();
    // A QPointer turns null when its widget is destroyed, so the later check shows that the first
    // guide was deleted and not merely hidden or covered.
    QPointer<ShakeDetectionView> first = s.parts().cameraModes.shakeView;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentWidget(), s.filterView);
    // The guide is a child of the preview and uses the preview's own coordinates, so filling it
    // means equalling rect(), which starts at (0, 0), and not geometry().
    EXPECT_EQ(first->geometry(), s.filterView->rect());
    s.parts().cameraModes.installShakeDetectionView();
    EXPECT_TRUE(first.isNull()) << "replaced";
    ASSERT_TRUE(s.parts().cameraModes.shakeView);
    // Counted as well as checked through the member, since the member alone would not reveal a
    // second guide still lying on the preview.
    EXPECT_EQ(s.filterView->findChildren<ShakeDetectionView*>().size(), 1);
    // The long exposure ends: the guide goes with it.
    s.parts().cameraModes.removeShakeDetectionView();
    // Both sides are checked: the member no longer points to a guide, and no guide is left among
    // the preview's children.
    EXPECT_FALSE(s.parts().cameraModes.shakeView);
    EXPECT_TRUE(s.filterView->findChildren<ShakeDetectionView*>().isEmpty());
}
