#pragma once
// Where the camera screen meets parts that land later: small interfaces for the objects the
// screen holds (portrait capture object, video recorder, recording indicator; the processing
// overlay's is the capture pipeline's) and the functions it calls (photo from a preview frame,
// recorder set-up, the exposure-bias wheel, the screen operations the camera reset runs).
// ViewController::installHooks() fills them in one place; until a part exists its slot stays
// empty (a log line, or nothing) and the screen goes on without it.

#include "capture/ProcessingOverlay.h"
#include "gpu/Image.h"
#include "gpu/PlatformImage.h"
#include "media/capture/CaptureTypes.h"
#include "media/capture/DeviceKeys.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kiplo::media {
class CaptureDevice;
class SampleBuffer;
} // namespace kiplo::media

namespace kiplo::capture {
class PortraitCaptureClass;
}

namespace kiplo {

enum class GestureState;

// The portrait (depth) capture object the screen keeps for depth captures (capture/PortraitCapture.h).
using PortraitCaptureObject = capture::PortraitCaptureClass;

// The long-press video recorder, fed by the frame path while the shutter is held: video
// buffers on the frame queue, audio buffers on the main queue.
class LiveRecorder {
public:
    virtual ~LiveRecorder() = default;
    virtual void recordVideo(const media::SampleBuffer& buffer, double heightFactor) = 0;
    virtual void endVideoRecord() = 0;
    // Any thread.
    virtual bool isRecording() const = 0;
};

// The recording indicator. Called from the frame queue (and the main queue); each call shows
// its change on the main queue.
class RecordingIndicator {
public:
    virtual ~RecordingIndicator() = default;
    virtual void blinkDot() = 0;
    virtual void stopTimer() = 0;
};

// A frame taken as a photo: the unprocessed frame, its original turned upright by the device
// orientation and mirrored for the front camera (rendered; none when the render failed), and
// the orientation and camera position of the moment the photo was asked for.
struct CapturedFrame {
    gpu::Image frame;
    std::optional<gpu::PlatformImage> original;
    int deviceOrientation = 1;
    int cameraPosition = 1;
};

// A change of the camera device as the screen's observer hears it (main thread): the key and,
// where the observation asked for it, the new value.
struct DeviceChange {
    media::DeviceKey key = media::DeviceKey::exposureTargetOffset;
    std::optional<media::WhiteBalanceGains> newWhiteBalanceGains;
};

struct CameraSeams {
    // Makes the portrait capture object (empty: the screen keeps none).
    std::function<std::shared_ptr<PortraitCaptureObject>()> makePortraitCapture;
    // Takes a frame captured for a photo into the capture pipeline's photo save. Frame queue.
    // Empty: the frame is only logged.
    std::function<void(const CapturedFrame& captured, bool flag)> updateTakenOrientation;
    // Makes the recording indicator and a new recorder. Main thread. Empty: a log line.
    std::function<void()> setUpVideoRecorder;
    // Selects a value on the exposure-bias wheel. Main thread. Empty: nothing to select.
    std::function<void(double)> selectBiasValue;
    // The shutter held for 0.2 s (began), moved while held, and let go (ended); the long-press
    // recording. Main thread. Empty: nothing happens.
    std::function<void(GestureState state)> shutterLongPress;

    // Screen operations the camera reset runs, filled by the parts that own their views (main
    // thread; empty: nothing happens):
    // the screen ratio on the preview area, the ratio label and the film labels;
    std::function<void()> refreshScreenRatio;
    // the zoom dial back to 1 and the camera's zoom to 1.0;
    std::function<void()> configureZoomSlider;
    // the camera mode stored and its panels shown (0 automatic, 1 manual, 2 long exposure);
    std::function<void(int mode)> changeCameraMode;
    // the camera-mode button's action (the next mode);
    std::function<void()> touch_cameraMode;
    // a new camera handed to the screen's controls (torch, focus strip);
    std::function<void(const std::shared_ptr<media::CaptureDevice>&)> changeCameraDevice;
    // a change of the observed camera: readouts and the white-balance panel.
    std::function<void(const DeviceChange&)> observeValue;

    // The dials' reports, for the manual controls (main thread; empty: nothing happens): the
    // ISO dial, the shutter dial (its key and x of 1/x s), the vertical pickers (identifier and
    // value).
    std::function<void(int iso)> setISO;
    std::function<void(int key, double value)> setShutterSpeed;
    std::function<void(const std::string& identifier, float value)> pickerValueChanged;

    // Opens the store's write-review page (the settings' part). Empty: a line.
    std::function<void()> openStoreReview;
    // Presents the photo editor on a photo; false when nothing was presented. Empty: a line.
    std::function<bool(const gpu::Image&)> presentPhotoEditor;
};

} // namespace kiplo
