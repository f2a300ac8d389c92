/*
 * Turns the reports of sliders, pickers and dials into camera changes, and camera changes back
 * into readouts. Focus, bias and zoom go straight to the session's device under a
 * ConfigurationLock, while ISO and shutter speed pass through the manual camera, which takes the
 * lock itself. In the other direction observeValue() refreshes the two automatic readouts or the
 * white-balance panel. The device is fetched from the session when needed and not kept, so a
 * switched camera is picked up by the next change.
 */
#include "camera/manual/ManualControls.h"

#include "camera/layout/CameraOutlets.h"
#include "camera/layout/WhiteBalanceController.h"
#include "camera/manual/MenualCamera.h"
#include "controls/BiasSliderView.h"
#include "media/capture/CaptureDevice.h"
#include "platform/Log.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace kiplo {

using manual_exposure::ConfigurationLock;

ManualControls::ManualControls(const CameraOutlets& outlets, const CameraAccess& session, ModeSteps& modes)
    : outlets_(outlets), session_(session), modes_(modes)
{
}

void ManualControls::handle_focus(float lensPosition)
{
    const auto device = session_.device();
    if (!device || !std::isfinite(lensPosition) || !device->isFocusModeSupported(media::FocusMode::locked))
        return;
    ConfigurationLock lock(*device);
    if (lock && device->isLockingFocusWithCustomLensPositionSupported())
        device->setFocusModeLocked(std::clamp(lensPosition, 0.0f, 1.0f));
}

// A slider value of 2 asks for a bias of 1, while -2 stays -2. The "bias" picker goes to setBias()
// directly, so its values are not halved.
void ManualControls::handle_expose(float value)
{
    // Negative biases pass unchanged, positive ones are halved.
    setBias(value > 0 ? value * 0.5f : value);
}

void ManualControls::setBias(float bias)
{
    // NaN has to be turned away before the clamp: its comparisons are all false, so std::clamp
    // would pass it on to the camera.
    const auto device = session_.device();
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
        const auto device = session_.device();
        if (!device || !std::isfinite(value) || session_.inBackground())
            return;
        ConfigurationLock lock(*device);
        if (lock)
            device->setVideoZoomFactor(
                std::clamp(value, device->minAvailableVideoZoomFactor(), device->maxAvailableVideoZoomFactor()));
    }
}

void ManualControls::setISO(int iso)
{
    if (modes_.mode() == 0 || session_.inBackground())
        return;
    modes_.manualCamera().setISO(iso);
    // Keeps the number the dial asked for; the manual camera clamps its own copy, so the ISO in
    // force can differ.
    currentIso = iso;
}

void ManualControls::setShutterSpeed(int key, double value)
{
    if (modes_.mode() == 0 || session_.inBackground() || key != 0 || !std::isfinite(value))
        return;
    // The value is the denominator of the exposure time, not seconds: 250 asks for 1/250 s.
    modes_.manualCamera().changeExposerDuration(value);
    currentShutterSpeed = value;
}

void ManualControls::selectBiasValue(double value)
{
    // Moves the wheel only; the camera's bias is not set here.
    if (outlets_.biasSlider)
        outlets_.biasSlider->selectValue(float(value));
}

void ManualControls::observeValue(const DeviceChange& change)
{
    switch (change.key) {
    // The offset itself is not shown. Its change serves as the signal to read the ISO and exposure
    // time again.
    case media::DeviceKey::exposureTargetOffset:
        if (outlets_.autoCameraInfoLabel)
            outlets_.autoCameraInfoLabel->setText(QString::fromStdString(modes_.manualCamera().isoText()));
        if (outlets_.autoCameraSpeedInfoLabel)
            outlets_.autoCameraSpeedInfoLabel->setText(QString::fromStdString(modes_.manualCamera().exposureDurationText()));
        return;
    case media::DeviceKey::deviceWhiteBalanceGains: {
        // The user's own (locked) balance stands; a record without its new value is no change.
        const auto device = session_.device();
        if (!change.newWhiteBalanceGains || !device)
            return;
        // The mode is read from the camera now, not from the record, so a change that arrives
        // after the user locked the balance no longer moves the panel.
        const media::WhiteBalanceMode mode = device->whiteBalanceMode();
        WhiteBalanceController* panel = outlets_.whiteBalancePanel;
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
