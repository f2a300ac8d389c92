#include "camera/manual/ManualControls.h"

#include "camera/ViewController.h"
#include "camera/layout/TextNotice.h"
#include "camera/layout/WhiteBalanceController.h"
#include "camera/session/CameraSelectViewController.h"
#include "controls/BiasSliderView.h"
#include "controls/MenualCamera.h"
#include "controls/PickerDials.h"
#include "media/capture/CaptureDevice.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/MenuButton.h"
#include "ui/util/ViewSlide.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace kiplo {

using manual_exposure::ConfigurationLock;

namespace {

// The shared screen's background flag (this screen's while none is shared).
bool inBackground(const ViewController& screen)
{
    const ViewController* live = ViewController::instance();
    return (live ? live : &screen)->isBackground;
}

// Fades `view` to `alpha` where it stands.
void fade(QWidget* view, double alpha)
{
    if (view)
        slideView(view, alpha, slideOffset(view), AnimationCurve::easeIn(ManualControls::kPanelFade));
}

// The badge (keeping its origin) and the mode button of a panel, then the fade to it: the
// readouts and the bias wheel in the automatic mode, the ISO and shutter dials in the manual one.
void switchPanels(ViewController& s, bool manual)
{
    if (s.mode_image) {
        s.mode_image->resize(int(manual ? ManualControls::kManualBadgeWidth : ManualControls::kAutoBadgeWidth),
                             int(ManualControls::kBadgeHeight));
        s.mode_image->setImage(manual ? QStringLiteral("mode_shutter") : QStringLiteral("mode_auto"));
    }
    if (s.modeBtn)
        s.modeBtn->setImage(manual ? QStringLiteral("modeBtnAuto") : QStringLiteral("modeBtn"));
    fade(s.autoPanel, manual ? 0 : 1);
    fade(s.biasSlider, manual ? 0 : 1);
    fade(s.iso_slider, manual ? 1 : 0);
    fade(s.shutter_slider, manual ? 1 : 0);
}

} // namespace

void ManualControls::handle_focus(float lensPosition)
{
    const auto device = screen_.cameraDevice;
    if (!device || !std::isfinite(lensPosition) || !device->isFocusModeSupported(media::FocusMode::locked))
        return;
    ConfigurationLock lock(*device);
    if (lock && device->isLockingFocusWithCustomLensPositionSupported())
        device->setFocusModeLocked(std::clamp(lensPosition, 0.0f, 1.0f));
}

void ManualControls::handle_expose(float value)
{
    // Negative biases pass unchanged, positive ones are halved.
    setBias(value > 0 ? value * 0.5f : value);
}

void ManualControls::setBias(float bias)
{
    const auto device = screen_.cameraDevice;
    if (!device || !std::isfinite(bias))
        return;
    ConfigurationLock lock(*device);
    if (lock)
        device->setExposureTargetBias(std::clamp(bias, device->minExposureTargetBias(), device->maxExposureTargetBias()));
}

void ManualControls::pickerValueChanged(const std::string& identifier, float value)
{
    if (identifier == "bias") {
        setBias(value);
    } else if (identifier == "zoom") {
        const auto device = screen_.cameraDevice;
        if (!device || !std::isfinite(value) || inBackground(screen_))
            return;
        ConfigurationLock lock(*device);
        if (lock)
            device->setVideoZoomFactor(
                std::clamp(value, device->minAvailableVideoZoomFactor(), device->maxAvailableVideoZoomFactor()));
    }
}

void ManualControls::setISO(int iso)
{
    if (screen_.cameraMode == 0 || inBackground(screen_))
        return;
    screen_.menualCamera.setISO(iso);
    screen_.currentIso = iso;
}

void ManualControls::setShutterSpeed(int key, double value)
{
    if (screen_.cameraMode == 0 || inBackground(screen_) || key != 0 || !std::isfinite(value))
        return;
    screen_.menualCamera.changeExposerDuration(value);
    screen_.currentShutterSpeed = value;
}

void ManualControls::showAutoPanel()
{
    ViewController& s = screen_;
    s.menualCamera.setExposureMode();
    switchPanels(s, false);
    if (s.biasSlider)
        s.biasSlider->selectValue(0);
}

void ManualControls::showCustomPanel()
{
    ViewController& s = screen_;
    if (CameraSelectViewController* picker = CameraSelectViewController::instance(); picker && picker->enableDepthMap()) {
        // The portrait effect goes first; the mode is switched again once it has.
        picker->touch_portaitEffectBtn(picker->portraitBtn);
        if (s.mainView)
            (new TextNotice(QStringLiteral("Portrait effect OFF")))->setParent(s.mainView);
        runOnMainAfter(s.owner(), kPortraitOffDelay, [&s] {
            s.cameraMode = 0;
            s.touch_cameraMode();
        });
        return;
    }
    switchPanels(s, true);
    // The dials on the camera's present exposure.
    if (const auto device = s.cameraDevice) {
        if (s.shutter_slider)
            s.shutter_slider->setNearValue(device->exposureDuration().seconds());
        if (s.iso_slider)
            s.iso_slider->refreshRange(*device, int(device->ISO()));
    }
}

void ManualControls::observeValue(const DeviceChange& change)
{
    ViewController& s = screen_;
    switch (change.key) {
    case media::DeviceKey::exposureTargetOffset:
        if (s.autoCameraInfoLabel)
            s.autoCameraInfoLabel->setText(QString::fromStdString(s.menualCamera.isoText()));
        if (s.autoCameraSpeedInfoLabel)
            s.autoCameraSpeedInfoLabel->setText(QString::fromStdString(s.menualCamera.exposureDurationText()));
        return;
    case media::DeviceKey::deviceWhiteBalanceGains: {
        // The user's own (locked) balance stands; a record without its new value is no change.
        if (!change.newWhiteBalanceGains || !s.cameraDevice)
            return;
        const media::WhiteBalanceMode mode = s.cameraDevice->whiteBalanceMode();
        WhiteBalanceController* panel = WhiteBalanceController::instance();
        if (panel && (mode == media::WhiteBalanceMode::autoWhiteBalance || mode == media::WhiteBalanceMode::continuousAutoWhiteBalance))
            panel->setCurrentTemp();
        return;
    }
    default:
        return;
    }
}

void ManualControls::observeValue(std::string_view keyPath)
{
    // The audio session's volume: registered by nothing, only heard.
    if (keyPath == "outputVolume")
        log("+++ observeValue outputVolume");
}

} // namespace kiplo
