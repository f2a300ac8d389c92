#pragma once
// Internal: what a device source (synthetic scene, image/video file, Qt camera, microphone)
// provides to devices and sessions.

#include "media/capture/CaptureDevice.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kiplo::media {
class CaptureConnection;
}

namespace kiplo::media::detail {

// The controls of a device at one moment, read by the source for every frame.
struct DeviceState {
    CaptureDeviceFormat format;
    MediaTime minFrameDuration, maxFrameDuration;
    ExposureMode exposureMode = ExposureMode::continuousAutoExposure;
    float iso = 100;
    MediaTime exposureDuration;
    float bias = 0;
    WhiteBalanceMode whiteBalanceMode = WhiteBalanceMode::continuousAutoWhiteBalance;
    WhiteBalanceGains gains;
    FocusMode focusMode = FocusMode::continuousAutoFocus;
    float lensPosition = 0.5f;
    PointF focusPointOfInterest{0.5, 0.5};
    PointF exposurePointOfInterest{0.5, 0.5};
    float zoom = 1;
    TorchMode torchMode = TorchMode::off;
    float torchLevel = 0;

    // Exposure gain relative to ISO 100 at 1/100 s.
    double exposureGain() const { return (iso / 100.0) * (exposureDuration.seconds() * 100.0); }
};

struct FaceObservation {
    int faceID = 0;
    RectF bounds; // normalised to the sensor frame (landscape, origin top left)
    double rollAngle = 0;
    double yawAngle = 0;
};

struct FrameBundle {
    gpu::PixelBuffer image; // BGRA8, sensor orientation
    MediaTime pts;
    MediaTime duration;
    gpu::PixelBuffer depth; // GrayF32 metres, when asked for
    std::vector<FaceObservation> faces;
    bool hasFaces = false;
    // The picture's size over the format's: below 1 for a frame drawn reduced for a preview.
    double frameScale = 1;
};

struct StreamRequest {
    bool wantDepth = false;
    bool wantFaces = false;
    // The session's video-data connection: a synthetic camera is held the way it is turned
    // (read at every frame), so its pictures arrive upright after the connection's turn.
    std::weak_ptr<const CaptureConnection> heldAs;
    // The largest frame the session's outputs need of a format `full` large (sensor
    // orientation), asked before each frame: a camera that draws its picture draws no more.
    // None: every frame at the format's size.
    std::function<Dimensions(Dimensions full)> neededFrameSize;
};

// A picture turned by quarters, clockwise as seen on screen.
enum class QuarterTurn { none, clockwise, counterClockwise, half };
// The picture turned, then mirrored left to right when asked; the same buffer when there is
// nothing to do or its format is none of BGRA8, RGBA8, GrayF32 and Gray8.
gpu::PixelBuffer turned(const gpu::PixelBuffer& picture, QuarterTurn turn, bool mirror = false);
// The turn that shows a camera's sensor picture upright when the camera is held as a
// connection of orientation `held` is turned. A back camera's sensor is upright in landscape
// right; a front camera's, facing the other way, in landscape left (in portrait both turn the
// same way), as a phone's are: the photo tables of the camera screen count on it.
QuarterTurn uprightTurn(VideoOrientation held, DevicePosition position);
QuarterTurn inverse(QuarterTurn turn);
// The EXIF orientation that shows a picture upright by that turn, mirrored when asked.
uint32_t exifOrientation(QuarterTurn turn, bool mirrored);

using FrameSink = std::function<void(FrameBundle&&)>;
using AudioSink = std::function<void(std::shared_ptr<const AudioBuffer>)>;

struct StillRequest {
    Dimensions dimensions; // empty: the active format's
    bool wantDepth = false;
    bool wantMatte = false;
    // The moment the still is of (PhotoOutput freezes it as the photo is asked for): the
    // controls then, how the camera was held, and for a camera whose stills are its stream's
    // frames the frame then. None: now.
    std::optional<DeviceState> state;
    std::optional<VideoOrientation> held;
    gpu::PixelBuffer frame;
    MediaTime frameTime;
};

struct StillImage {
    gpu::PixelBuffer image;  // BGRA8, sensor orientation
    gpu::PixelBuffer depth;  // GrayF32 metres
    gpu::PixelBuffer matte;  // Gray8, 255 on people
    MediaTime pts;
};

class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;
    // Starts producing frames (cameras) or samples (microphones). Blocking until the source runs.
    virtual bool start(CaptureDevice& device, const StreamRequest& request, FrameSink frames, AudioSink audio,
                       CaptureError* error) = 0;
    // Stops and waits until no sink call is running any more.
    virtual void stop() = 0;
    virtual void updateRequest(const StreamRequest&) {}
    // A full-quality still at the device's current controls (microphones have none).
    virtual std::optional<StillImage> captureStill(CaptureDevice&, const StillRequest&, CaptureError* error)
    {
        if (error)
            *error = CaptureError::make(CaptureError::Code::unsupportedSettings, "This device takes no photos.");
        return std::nullopt;
    }
    // What of the moment of now the camera keeps for a still asked for now (`state` is the
    // device's): how it is held, its last frame.
    virtual void freezeStill(StillRequest&) const {}
    // The camera draws its picture: a still of a moment it is given can be made again later.
    virtual bool remakesStills() const { return false; }
    // Called after a configuration lock is released (sources that forward controls).
    virtual void controlsChanged(CaptureDevice&) {}
    virtual bool deliversFaces() const { return false; }
    virtual bool isAvailable() const { return true; }

    // The session whose stream this is; another session's stop leaves it alone.
    std::atomic<const void*> owner{nullptr};
};

} // namespace kiplo::media::detail
