#pragma once
// Capture devices: cameras and microphones with their formats and live controls.
//
// Devices come from a DiscoverySession (or CaptureDevice::defaultDevice). Where they come from
// is decided once per process from the environment:
//   KIPLO_CAMERA=synthetic   a synthetic camera set that renders a moving test scene;
//   KIPLO_CAMERA=file:PATH   a still image or a video file played as the back camera;
//   unset                    the computer's cameras (Qt Multimedia), or the synthetic set when
//                            there is none.
// The synthetic set's capabilities come from SyntheticCamera (SyntheticCamera.h): an in-process
// choice, KIPLO_SYNTHETIC_CAPS or the user-defaults key "kiplo.synthetic.caps". Microphones: the
// computer's default input, or a synthetic one (KIPLO_MICROPHONE=tone for a 440 Hz tone,
// otherwise silence); KIPLO_MICROPHONE=none leaves the process without a microphone.
//
// Every change of a control needs lockForConfiguration(), which can fail; values outside a
// control's range are clamped to it. Controls are thread-safe.

#include "media/capture/CaptureTypes.h"
#include "media/capture/DeviceKeys.h"
#include "platform/Cancellable.h"

#include <memory>
#include <string>
#include <vector>

namespace kiplo::media {

namespace detail {
class DeviceBackend;
struct DeviceState;
} // namespace detail

struct FrameRateRange {
    double minFrameRate = 0;
    double maxFrameRate = 0;
    friend bool operator==(const FrameRateRange&, const FrameRateRange&) = default;
};

struct DepthDataFormat {
    Dimensions dimensions;
    uint32_t pixelFormat = pixelformat::depthFloat32;
    friend bool operator==(const DepthDataFormat&, const DepthDataFormat&) = default;
};

struct CaptureDeviceFormat {
    std::string identifier; // unique within the device; formats compare by it
    Dimensions dimensions;
    std::vector<FrameRateRange> videoSupportedFrameRateRanges;
    float videoMaxZoomFactor = 1;
    float minISO = 0, maxISO = 0;
    MediaTime minExposureDuration, maxExposureDuration;
    std::vector<VideoStabilizationMode> stabilizationModes;
    Dimensions highResolutionStillImageDimensions;
    std::vector<DepthDataFormat> supportedDepthDataFormats;
    float videoFieldOfView = 0; // degrees, horizontal

    bool isVideoStabilizationModeSupported(VideoStabilizationMode m) const;
    bool supportsFrameRate(double fps) const;
    bool operator==(const CaptureDeviceFormat& o) const { return identifier == o.identifier; }
};

class CaptureDevice : public std::enable_shared_from_this<CaptureDevice> {
public:
    ~CaptureDevice();
    CaptureDevice(const CaptureDevice&) = delete;
    CaptureDevice& operator=(const CaptureDevice&) = delete;

    // The system default of a media type (the back wide camera, or the default microphone).
    static std::shared_ptr<CaptureDevice> defaultDevice(MediaType mediaType);
    static std::shared_ptr<CaptureDevice> defaultDevice(DeviceType type, MediaType mediaType, DevicePosition position);
    static std::shared_ptr<CaptureDevice> deviceWithUniqueID(const std::string& uniqueID);

    // Identity
    const std::string& uniqueID() const;
    const std::string& localizedName() const;
    DeviceType deviceType() const;
    DevicePosition position() const;
    bool hasMediaType(MediaType type) const;
    bool isConnected() const;
    bool isSynthetic() const;

    // Formats
    const std::vector<CaptureDeviceFormat>& formats() const;
    CaptureDeviceFormat activeFormat() const;
    // Needs the lock; a format that is not one of formats() is ignored. Resets the frame
    // durations to the format's defaults and clamps zoom, ISO and exposure into its ranges.
    // A session using the camera then gives up its preset for inputPriority at its next
    // commit, so the chosen format stays.
    void setActiveFormat(const CaptureDeviceFormat& format);
    MediaTime activeVideoMinFrameDuration() const;
    MediaTime activeVideoMaxFrameDuration() const;
    // Need the lock; clamped to the active format's frame-rate ranges. An invalid time restores
    // the format's default (30 fps, or the nearest it supports).
    void setActiveVideoMinFrameDuration(MediaTime d);
    void setActiveVideoMaxFrameDuration(MediaTime d);

    // Configuration lock. Fails (false, `error` set) when the device is disconnected or the
    // lock has been made unavailable. Nested locks count.
    bool lockForConfiguration(CaptureError* error = nullptr);
    void unlockForConfiguration();
    bool isLockedForConfiguration() const;
    // Makes lockForConfiguration() fail while false (to exercise callers' failure paths).
    void setConfigurationLockAvailable(bool available);

    // Exposure
    bool isExposureModeSupported(ExposureMode mode) const;
    ExposureMode exposureMode() const;
    void setExposureMode(ExposureMode mode);
    bool isExposurePointOfInterestSupported() const;
    PointF exposurePointOfInterest() const;
    void setExposurePointOfInterest(PointF p); // unit square, clamped
    bool isCustomExposureSupported() const { return isExposureModeSupported(ExposureMode::custom); }
    float ISO() const;
    MediaTime exposureDuration() const;
    // Custom exposure: the duration (invalid: keep the current one) and ISO (0: keep the current
    // one), each clamped into the active format's range. Switches to ExposureMode::custom.
    void setExposureModeCustom(MediaTime duration, float iso);
    float exposureTargetBias() const;
    float minExposureTargetBias() const;
    float maxExposureTargetBias() const;
    void setExposureTargetBias(float bias); // clamped
    // Metered exposure against the target, in EV (0 when the automatic exposure has settled).
    float exposureTargetOffset() const;
    float lensAperture() const;

    // White balance
    bool isWhiteBalanceModeSupported(WhiteBalanceMode mode) const;
    WhiteBalanceMode whiteBalanceMode() const;
    void setWhiteBalanceMode(WhiteBalanceMode mode);
    bool isLockingWhiteBalanceWithCustomDeviceGainsSupported() const;
    WhiteBalanceGains deviceWhiteBalanceGains() const;
    float maxWhiteBalanceGain() const;
    // Locks the white balance at the gains; each must lie in [1, maxWhiteBalanceGain()] and is
    // clamped there.
    void setWhiteBalanceModeLocked(WhiteBalanceGains gains);
    WhiteBalanceGains deviceWhiteBalanceGains(TemperatureAndTint tt) const;
    TemperatureAndTint temperatureAndTintValues(WhiteBalanceGains gains) const;

    // Focus
    bool isFocusModeSupported(FocusMode mode) const;
    FocusMode focusMode() const;
    void setFocusMode(FocusMode mode);
    bool isFocusPointOfInterestSupported() const;
    PointF focusPointOfInterest() const;
    void setFocusPointOfInterest(PointF p);
    bool isSmoothAutoFocusSupported() const;
    bool isSmoothAutoFocusEnabled() const;
    void setSmoothAutoFocusEnabled(bool enabled);
    bool isLockingFocusWithCustomLensPositionSupported() const;
    float lensPosition() const; // 0 near … 1 far
    void setFocusModeLocked(float lensPosition); // clamped to 0…1

    // Zoom
    float videoZoomFactor() const;
    void setVideoZoomFactor(float factor); // clamped to the available range
    float minAvailableVideoZoomFactor() const;
    float maxAvailableVideoZoomFactor() const;

    // Torch
    bool hasTorch() const;
    bool isTorchAvailable() const;
    bool isTorchModeSupported(TorchMode mode) const;
    TorchMode torchMode() const;
    float torchLevel() const;
    void setTorchMode(TorchMode mode);
    // On at a level in (0, 1]; false with `error` for a level outside it or without a torch.
    bool setTorchModeOn(float level, CaptureError* error = nullptr);

    // Key-value observation of one of the device's keys (DeviceKeys.h). The callback runs on the
    // thread that made the change (a frame thread for automatic adjustments).
    Cancellable observe(DeviceKey key, std::function<void()> callback);

    // Still-photo capabilities of the photo output on this device.
    bool supportsRawPhotos() const;
    bool supportsProRaw() const;
    bool supportsHevcStills() const;
    bool supportsDepth() const; // some format offers depth data

    // Internal: the backend that produces this device's frames or samples.
    detail::DeviceBackend& backend() const;
    detail::DeviceState snapshot() const;
    // Internal: how many times a client has chosen the active format (setActiveFormat).
    uint64_t formatChoiceCount() const;
    // Internal: the active format chosen by a session's preset (the preset stays in force).
    void applyPresetFormat(const CaptureDeviceFormat& format);
    // Automatic exposure / white balance / focus after a metering pass of the backend.
    // `meteringWaver` (EV) moves only the metered offset, as a scene's small changes do.
    void applyMetering(double neededGain, WhiteBalanceGains neutralGains, float sceneLensPosition,
                       float meteringWaver = 0);
    void setConnected(bool connected);

    struct Description {
        std::string uniqueID;
        std::string name;
        DeviceType type = DeviceType::wideAngle;
        DevicePosition position = DevicePosition::unspecified;
        std::vector<MediaType> mediaTypes;
        std::vector<CaptureDeviceFormat> formats;
        int defaultFormat = 0;
        bool torch = false;
        bool flash = false;
        float aperture = 1.8f;
        bool manualControls = true; // custom exposure, locked gains, lens position, smooth autofocus
        bool synthetic = false;
        bool rawPhotos = false; // Bayer RAW stills (delivered as DNG)
        bool proRaw = false;
        bool hevcStills = true; // HEVC among the photo codecs
    };
    static std::shared_ptr<CaptureDevice> create(Description d, std::shared_ptr<detail::DeviceBackend> backend);

private:
    CaptureDevice();
    void notify(DeviceKey key);
    void chooseFormat(const CaptureDeviceFormat& format, bool byClient);
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Finds devices of the given types (in that order of preference per device) at a position
// (unspecified: any), like the platform's discovery session.
class DiscoverySession {
public:
    DiscoverySession(std::vector<DeviceType> deviceTypes, MediaType mediaType, DevicePosition position);
    const std::vector<std::shared_ptr<CaptureDevice>>& devices() const { return devices_; }

private:
    std::vector<std::shared_ptr<CaptureDevice>> devices_;
};

// Every device of the process (cameras first, then microphones).
std::vector<std::shared_ptr<CaptureDevice>> allCaptureDevices();
// Forgets the device set so the next query re-reads the environment (tests switch
// KIPLO_SYNTHETIC_CAPS / KIPLO_CAMERA between cases). Devices handed out stay valid.
void resetCaptureDevices();

} // namespace kiplo::media
