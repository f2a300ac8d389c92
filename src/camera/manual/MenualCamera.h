#pragma once
// The manual-exposure camera: the small wrapper through which the camera screen applies the
// manual dials' values to the camera. The camera reset hands it the current camera and session;
// from then on the camera modes use it to go back to automatic exposure, and the manual controls
// to set a shutter speed of 1/x s keeping the ISO, to set an ISO keeping the shutter speed, and
// for the texts of the current ISO and exposure time.
//
// Every change takes the camera's configuration lock once and releases it once; a refused lock
// is logged and changes nothing. Runs on the caller's thread and takes no lock of its own.

#include "controls/ManualExposureValues.h"
#include "media/capture/CaptureTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kiplo {
class DispatchQueue;
}
namespace kiplo::media {
class CaptureDevice;
class CaptureDeviceInput;
class CaptureSession;
class DiscoverySession;
} // namespace kiplo::media

namespace kiplo {

enum class AVCamManualSetupResult : int { success = 0, cameraNotAuthorized = 1, sessionConfigurationFailed = 2 };
// None for a raw value outside 0…2.
std::optional<AVCamManualSetupResult> makeSetupResult(int rawValue);

// The device-discovery session the lens picker and the manual camera keep: the platform's session
// adopts it by listing its devices.
using AVCaptureDeviceDiscoverySessionType = media::DiscoverySession;

class MenualCamera {
public:
    // The platform's invalid background-task identifier.
    static constexpr std::uint64_t kInvalidBackgroundTask = 0;

    MenualCamera();
    virtual ~MenualCamera();
    MenualCamera(const MenualCamera&) = delete;
    MenualCamera& operator=(const MenualCamera&) = delete;

    AVCamManualSetupResult setupResult = AVCamManualSetupResult::success;
    bool isSessionRunning = false;
    std::uint64_t backgroundRecordingID = kInvalidBackgroundTask;
    static constexpr double kExposureDurationPower = 5.0;
    static constexpr double kExposureMinimumDuration = 0.001;
    std::shared_ptr<media::CaptureSession> session;
    std::shared_ptr<media::CaptureDevice> videoDevice;
    std::shared_ptr<media::CaptureDeviceInput> videoDeviceInput;
    std::shared_ptr<AVCaptureDeviceDiscoverySessionType> videoDeviceDiscoverySession;
    std::shared_ptr<DispatchQueue> sessionQueue;

    // Keeps the camera and the session; a camera with smooth autofocus gets it switched off and
    // continuous (else single) automatic exposure and focus, silently skipped when the lock is
    // refused. Then an input for the camera, which the session wrapper adds itself; an input
    // that cannot be made is logged and marks the set-up failed, the previous input kept.
    virtual void configureDeviceInput(std::shared_ptr<media::CaptureDevice> device, std::shared_ptr<media::CaptureSession> session);
    // Back to continuous automatic exposure.
    virtual void setExposureMode();
    // Custom exposure of 1/x s (x of 1 and more truncated to a whole denominator: 62.5 gives
    // 1/62 s) within the active format's exposure range, with the current ISO kept inside the
    // format's ISO range. x that is not a positive number, and a camera without custom
    // exposure, change nothing.
    virtual void changeExposerDuration(double x);
    // "1/250s": the whole part of the reciprocal of the current exposure time; longer than a
    // second, its seconds ("2s", "1.5s"). Empty without a camera.
    virtual std::string exposureDurationText() const;
    // "ISO 100": the current ISO's whole part. Empty without a camera.
    virtual std::string isoText() const;
    // Custom exposure at the ISO clamped into the active format's range, the current exposure
    // time kept. A camera without custom exposure changes nothing.
    virtual void setISO(int iso);
};

namespace manual_exposure {

// Holds a camera's configuration lock for one change; a refused lock is logged ("Could not lock
// device for configuration: " and the error) and tests false.
class ConfigurationLock {
public:
    explicit ConfigurationLock(media::CaptureDevice& device);
    ~ConfigurationLock();
    ConfigurationLock(const ConfigurationLock&) = delete;
    ConfigurationLock& operator=(const ConfigurationLock&) = delete;
    explicit operator bool() const { return locked_; }

private:
    media::CaptureDevice& device_;
    bool locked_ = false;
};

} // namespace manual_exposure

} // namespace kiplo
