/*
 * Moves the camera screen between its automatic, manual and long-exposure panels. A tap on the
 * mode button or a restored mode ends in changeCameraMode(), which stores the number, stops there
 * while the manual camera has no session, and otherwise drops the old exposure-time strip and
 * shows the panel of the new mode. The panels are widgets reached through the outlets and checked
 * for null before use; the manual dials are loaded from the session's device. The long exposure
 * builds on the manual panel, then hides the ISO dial and adds the strip.
 */
#include "camera/manual/CameraModes.h"

#include "camera/layout/CameraOutlets.h"
#include "camera/layout/TextNotice.h"
#include "camera/session/CameraSelectViewController.h"
#include "camera/shutter/HapticFeedbackManager.h"
#include "controls/BiasSliderView.h"
#include "controls/PickerDials.h"
#include "controls/ShakeDetectionView.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureDevice.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/MenuButton.h"
#include "ui/util/FrameFollower.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewSlide.h"

#include <cstdint>

namespace kiplo {

namespace {

// Fades `view` to `alpha` where it stands.
void fade(QWidget* view, double alpha)
{
    if (view)
        slideView(view, alpha, slideOffset(view), AnimationCurve::easeIn(CameraModes::kPanelFade));
}

} // namespace

CameraModes::CameraModes(const CameraOutlets& outlets, const CameraAccess& session, QWidget& host, OwnerGuard owner)
    : outlets_(outlets), session_(session), host_(host), owner_(std::move(owner))
{
}

CameraModes::~CameraModes() = default;

void CameraModes::restoreCameraMode(int mode)
{
    cameraMode = mode;
    changeCameraMode(mode);
}

void CameraModes::touch_cameraMode()
{
    log("touch_cameraMode");
    HapticFeedbackManager::shared().doubleImpact(ImpactStyle::light, kImpactGap);
    // Long exposure is never reached from the button: 0 → 1, 1 → 0, 2 → 0.
    const int next = cameraMode + 1 > 1 ? 0 : cameraMode + 1;
    // Set here because changeCameraMode() only stores and applies its argument and leaves
    // cameraMode alone; without this line the frame queue would go on reading the old mode.
    cameraMode = next;
    changeCameraMode(next);
}

void CameraModes::changeCameraMode(int mode)
{
    const CameraOutlets& o = outlets_;
    log("changeCameraMode cameraMode : " + toText(mode));
    UserDefaults::standard().set(cameraModeKey, Value(std::int64_t(mode)));
    // The stored mode waits for the next reset.
    if (!menualCamera.session) {
        log("menualCamera 설정 되지 않음");
        return;
    }
    // The strip belongs to mode 2 alone, so each switch takes it away first. The pointer has to be
    // nulled as well, since installLiveTimeControlView() returns early while it is set.
    if (liveTimeControlView) {
        delete liveTimeControlView;
        liveTimeControlView = nullptr;
    }
    switch (mode) {
    case 2:
        // Has to come first: it starts the ISO dial's fade to 1 and sets the manual badge, and the
        // steps below then override both.
        showCustomPanel();
        log("long exposure mode");
        // Hidden at once, also where the manual panel's fade has only begun.
        finishSlide(o.iso_slider);
        setAlpha(o.iso_slider, 0);
        installLiveTimeControlView();
        if (o.mode_image) {
            o.mode_image->resize(18, 18);
            o.mode_image->setPicture(BundlePicture::symbol(QStringLiteral("circle.dashed")));
        }
        if (o.modeBtn)
            o.modeBtn->setImage(QStringLiteral("modeBtnAuto"));
        return;
    case 1:
        showCustomPanel();
        return;
    case 0:
        showAutoPanel();
        return;
    default:
        return;
    }
}

// ---- the panels

void CameraModes::switchPanels(bool manual)
{
    const CameraOutlets& o = outlets_;
    if (o.mode_image) {
        o.mode_image->resize(int(manual ? kManualBadgeWidth : kAutoBadgeWidth), int(kBadgeHeight));
        o.mode_image->setImage(manual ? QStringLiteral("mode_shutter") : QStringLiteral("mode_auto"));
    }
    // The button's picture is the reverse of the badge: the manual panel shows "modeBtnAuto", the
    // mode a tap leads to.
    if (o.modeBtn)
        o.modeBtn->setImage(manual ? QStringLiteral("modeBtnAuto") : QStringLiteral("modeBtn"));
    // The readouts and the bias wheel in the automatic mode, the ISO and shutter dials in the
    // manual one.
    fade(o.autoPanel, manual ? 0 : 1);
    fade(o.biasSlider, manual ? 0 : 1);
    fade(o.iso_slider, manual ? 1 : 0);
    fade(o.shutter_slider, manual ? 1 : 0);
}

void CameraModes::showAutoPanel()
{
    // Automatic exposure comes back before the dials fade out; a custom exposure left by them
    // would otherwise stay in force with no dial to change it.
    menualCamera.setExposureMode();
    switchPanels(false);
    if (outlets_.biasSlider)
        outlets_.biasSlider->selectValue(0);
}

void CameraModes::showCustomPanel()
{
    if (CameraSelectViewController* picker = outlets_.cameraSelectViewController; picker && picker->enableDepthMap()) {
        // The portrait effect goes first; the mode is switched again once it has.
        picker->touch_portaitEffectBtn(picker->portraitBtn);
        if (outlets_.mainView)
            (new TextNotice(QStringLiteral("Portrait effect OFF")))->setParent(outlets_.mainView);
        // The mode is put back to 0 so that the simulated tap computes 0 + 1 = 1 and comes through
        // here again; left at 1 it would wrap to 0 and land in the automatic panel.
        runOnMainAfter(owner_, kPortraitOffDelay, [this] {
            cameraMode = 0;
            touch_cameraMode();
        });
        return;
    }
    switchPanels(true);
    // The dials on the camera's present exposure.
    if (const auto device = session_.device()) {
        if (outlets_.shutter_slider)
            outlets_.shutter_slider->setNearValue(device->exposureDuration().seconds());
        // The ISO loses its fraction on the way to the dial: 124.8 arrives as 124.
        if (outlets_.iso_slider)
            outlets_.iso_slider->refreshRange(*device, int(device->ISO()));
    }
}

// ---- the long exposure's strip and level guide

void CameraModes::installLiveTimeControlView()
{
    if (liveTimeControlView)
        return;
    auto* strip = new LiveTimeControlView(&host_);
    strip->setObjectName(QStringLiteral("liveTimeControlView"));
    liveTimeControlView = strip;
    // The strip is a child of the host, not of the preview, so it does not move along by itself;
    // the follower runs placeStrip() again for the two watched views.
    auto* follower = new FrameFollower(strip, [this] { placeStrip(); });
    follower->watch(outlets_.filterView);
    follower->watch(outlets_.mainView);
    placeStrip();
    strip->show();
    strip->raise();
    strip->delegate = this;
    // From 0.2 to 1.0 in steps of 0.2, which gives five durations: 0.2, 0.4, 0.6, 0.8 and 1.0 s.
    strip->configureRange(kStripMinimum, kStripMaximum, kStripStep);
}

void CameraModes::placeStrip()
{
    gpu::ImageView* preview = outlets_.filterView;
    if (!liveTimeControlView || !preview)
        return;
    // mapTo() needs the host to be an ancestor of the preview. For a preview 400 wide at (0, 100)
    // the strip starts at (80, 104) and is 240 wide and 110 high.
    const QRect frame(preview->mapTo(&host_, QPoint(0, 0)), preview->size());
    liveTimeControlView->setGeometry(
        QRectF(frame.left() + kStripInset, frame.top() + kStripDrop, frame.width() - 2 * kStripInset, kStripHeight)
            .toRect());
}

void CameraModes::setExposureTime(double duration)
{
    lognExposureTime = duration;
    // longExposureSeconds() hands out this product, not the picked duration: 0.2 s picked means
    // 0.8 s of collecting, 1.0 s means 4 s.
    liveCaptuerTime = duration * kCaptureFactor;
    log("setExposureTime liveCaptuerTime : " + toText(liveCaptuerTime));
}

void CameraModes::removeShakeDetectionView()
{
    delete shakeView;
    shakeView = nullptr;
}

void CameraModes::installShakeDetectionView()
{
    // Removed before the preview is checked, so there are never two guides, and without a preview
    // the old one is gone too.
    removeShakeDetectionView();
    if (!outlets_.filterView)
        return;
    auto* guide = new ShakeDetectionView();
    guide->setObjectName(QStringLiteral("shakeView"));
    shakeView = guide;
    guide->layoutCrosshair(outlets_.filterView);
}

} // namespace kiplo
