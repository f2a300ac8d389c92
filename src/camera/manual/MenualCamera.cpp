/*
 * Applies exposure settings to the camera it was last handed and gives the current ones as text.
 * configureDeviceInput() has to come first: without a stored device the setters return at once and
 * the texts are empty. A custom exposure takes a duration and an ISO together, so the setter of
 * one passes the other along from the camera's present state. Both of these setters clamp against
 * the active format, read anew each time because its limits can change with the format.
 */
#include "camera/manual/MenualCamera.h"

#include "media/capture/CaptureDevice.h"
#include "media/capture/CaptureSession.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kiplo {

using manual_exposure::ConfigurationLock;

std::optional<AVCamManualSetupResult> makeSetupResult(int rawValue)
{
    // The cast below would take any int without complaint, so this check alone keeps unnamed
    // values out of the enum.
    if (rawValue < 0 || rawValue > 2)
        return std::nullopt;
    return AVCamManualSetupResult(rawValue);
}

MenualCamera::MenualCamera() = default;
MenualCamera::~MenualCamera() = default;

void MenualCamera::configureDeviceInput(std::shared_ptr<media::CaptureDevice> device, std::shared_ptr<media::CaptureSession> newSession)
{
    using media::ExposureMode;
    using media::FocusMode;
    // Both are stored before the null check, so a null camera replaces the old one and silences
    // the setters. CameraModes looks at the session stored here to decide whether a mode can be
    // applied.
    videoDevice = std::move(device);
    session = std::move(newSession);
    if (!videoDevice)
        return;
    media::CaptureDevice& d = *videoDevice;
    if (d.isSmoothAutoFocusSupported()) {
        log("### isSmoothAutoFocusSupported");
        // A refused lock skips this step without a line.
        if (d.lockForConfiguration()) {
            d.setSmoothAutoFocusEnabled(false);
            // Continuous is preferred and single the fallback; a camera that supports neither
            // keeps the mode it has. Focus below follows the same pattern.
            if (d.isExposureModeSupported(ExposureMode::continuousAutoExposure))
                d.setExposureMode(ExposureMode::continuousAutoExposure);
            else if (d.isExposureModeSupported(ExposureMode::autoExpose))
                d.setExposureMode(ExposureMode::autoExpose);
            if (d.isFocusModeSupported(FocusMode::continuousAutoFocus))
                d.setFocusMode(FocusMode::continuousAutoFocus);
            else if (d.isFocusModeSupported(FocusMode::autoFocus))
                d.setFocusMode(FocusMode::autoFocus);
            d.unlockForConfiguration();
        }
    }
    media::CaptureError error;
    if (auto input = media::CaptureDeviceInput::create(videoDevice, &error)) {
        videoDeviceInput = std::move(input);
        return;
    }
    // No configuration was begun here, so there is none to commit.
    log("Could not create video device input: " + error.description());
    // The new device and session stay stored, so the exposure setters still act on this camera
    // although it has no input here.
    setupResult = AVCamManualSetupResult::sessionConfigurationFailed;
}

void MenualCamera::setExposureMode()
{
    if (!videoDevice)
        return;
    // The lock is held until the function returns, so it covers the mode change.
    ConfigurationLock lock(*videoDevice);
    if (lock && videoDevice->isExposureModeSupported(media::ExposureMode::continuousAutoExposure))
        videoDevice->setExposureMode(media::ExposureMode::continuousAutoExposure);
}

void MenualCamera::changeExposerDuration(double x)
{
    if (!videoDevice)
        return;
    media::CaptureDevice& d = *videoDevice;
    const bool custom = d.isCustomExposureSupported();
    log(std::string("### changeExposerDuration ") + (custom ? "true" : "false"));
    const auto asked = manual_exposure::durationForShutterValue(x);
    if (!asked || !custom)
        return;
    ConfigurationLock lock(d);
    if (!lock)
        return;
    const media::CaptureDeviceFormat format = d.activeFormat();
    // The platform refuses a duration outside the format's range.
    media::MediaTime duration = *asked;
    // An invalid limit is no limit and is skipped. With a longest exposure of 1/30 s, an asked 1/4
    // s becomes 1/30 s.
    if (format.minExposureDuration.isValid() && duration < format.minExposureDuration)
        duration = format.minExposureDuration;
    if (format.maxExposureDuration.isValid() && duration > format.maxExposureDuration)
        duration = format.maxExposureDuration;
    d.setExposureModeCustom(duration, manual_exposure::isoWithinFormat(d.ISO(), format.minISO, format.maxISO));
}

void MenualCamera::setISO(int iso)
{
    if (!videoDevice)
        return;
    media::CaptureDevice& d = *videoDevice;
    if (!d.isCustomExposureSupported())
        return;
    ConfigurationLock lock(d);
    if (!lock)
        return;
    const media::CaptureDeviceFormat format = d.activeFormat();
    // In a format from 50 to 3200, an ISO of 25 becomes 50 and 6400 becomes 3200. std::clamp needs
    // minISO to be no greater than maxISO.
    const float clamped = std::clamp(float(iso), format.minISO, format.maxISO);
    // The present duration may be one that automatic exposure arrived at; the first ISO change
    // then fixes it as the custom duration.
    d.setExposureModeCustom(d.exposureDuration(), clamped);
}

std::string MenualCamera::exposureDurationText() const
{
    // A camera that lists no formats gives an empty text as well.
    if (!videoDevice || videoDevice->formats().empty())
        return "";
    return manual_exposure::exposureDurationText(videoDevice->exposureDuration());
}

std::string MenualCamera::isoText() const
{
    if (!videoDevice)
        return "";
    return manual_exposure::isoText(videoDevice->ISO());
}

namespace manual_exposure {

ConfigurationLock::ConfigurationLock(media::CaptureDevice& device) : device_(device)
{
    media::CaptureError error;
    locked_ = device.lockForConfiguration(&error);
    if (!locked_)
        log("Could not lock device for configuration: " + error.description());
}

ConfigurationLock::~ConfigurationLock()
{
    // Only a lock that was obtained is given back, which keeps each unlock paired with a lock. The
    // device is held by reference and must outlive this object.
    if (locked_)
        device_.unlockForConfiguration();
}

} // namespace manual_exposure

} // namespace kiplo
