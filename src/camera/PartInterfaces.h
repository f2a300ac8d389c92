#pragma once
// What the camera screen's parts ask of one another. Each part owns its own fields and is given,
// when ViewController builds it, the interfaces below of the parts it needs (tests hand it fakes
// instead); the part that owns the state implements the interface. Main thread unless a member
// says otherwise.
//
//   CameraAccess      the session (session/CameraSession.h)
//   LensHost          the camera reset, for the lens picker (session/CameraReset.h)
//   ResetSteps        the camera reset (session/CameraReset.h)
//   ScreenSteps       the preview controls (layout/PreviewControls.h)
//   ModeSteps         the camera modes (manual/CameraModes.h)
//   DeviceWatch       the manual controls (manual/ManualControls.h)
//   FrameSink         the frame path (preview/FramePath.h)
//   PreviewDisplay    the frame path
//   RecordingTap      the long-press recording (recording/LongPressRecording.h)
//   StillFrames       the shutter (shutter/Shutter.h)
//   ShutterControl    the shutter
//   TouchSteps        the screen controls (screen/ScreenControls.h)
//   ScreenResume      the start-up (startup/ScreenStartup.h)

#include "gpu/Image.h"
#include "gpu/PlatformImage.h"
#include "media/capture/CaptureTypes.h"
#include "media/capture/DeviceKeys.h"

#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace kiplo::gpu {
class PixelBuffer;
}
namespace kiplo::media {
class AudioDataOutput;
class CaptureDevice;
class CaptureSession;
class MetadataOutput;
class OutputSynchronizerDelegate;
class SampleBuffer;
class SampleBufferDelegate;
class VideoDataOutput;
} // namespace kiplo::media

namespace kiplo {

class CountdownTimerView;
class MenualCamera;
class MidasCamera;

// ---- shared values

// A change of the camera device as the screen's observer hears it (main thread): the key and,
// where the observation asked for it, the new value.
struct DeviceChange {
    media::DeviceKey key = media::DeviceKey::exposureTargetOffset;
    std::optional<media::WhiteBalanceGains> newWhiteBalanceGains;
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

// The long-press video recorder, fed by the frame path while the shutter is held: video
// buffers on the frame queue, audio buffers on the main queue.
class LiveRecorder {
public:
    virtual ~LiveRecorder() = default;
    // While the shutter is held every buffer; after it, sound only (an ended movie may still
    // wait for the sound that lagged its last pictures).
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

// ---- the session

class CameraAccess {
public:
    virtual ~CameraAccess() = default;
    // The camera in use and the session wrapper; null without them.
    virtual std::shared_ptr<media::CaptureDevice> device() const = 0;
    virtual std::shared_ptr<MidasCamera> camera() const = 0;
    // The platform's device position: 1 back, 2 front. Any thread.
    virtual int position() const = 0;
    // The device orientation (1 portrait, 2 upside down, 3 landscape left, 4 landscape right,
    // 5 face up, 6 face down, 0 unknown) and the video orientation that follows it. Any thread.
    virtual int orientation() const = 0;
    virtual int videoOrientation() const = 0;
    // The lens picker's depth (portrait) mode. Any thread.
    virtual bool depthModeOn() const = 0;
    virtual bool inBackground() const = 0;
    // A back camera taking over from the torch's camera: the position and the camera in use.
    virtual void adoptDevice(const std::shared_ptr<media::CaptureDevice>& device) = 0;
    // The preview cleared and the session stopped off the main thread (its inputs kept); a
    // running recording ends first.
    virtual void pauseCamera() = 0;
    // The device orientation followed from now on, starting with the present one.
    virtual void trackDeviceOrientation() = 0;
    // `volumeShutterBlock` (the volume keys take no photo while set) and `volumeTouchEnable`.
    virtual void setVolumeShutterBlock(bool blocked) = 0;
    virtual void setVolumeTouchEnable(bool enabled) = 0;
};

// What the lens picker changes: its lens (-1 the front camera, any other value a back one), the
// camera position, the lens's device type (the camera reset follows while a session exists) and
// the depth mode.
class LensHost {
public:
    virtual ~LensHost() = default;
    virtual void setCameraDeviceIndex(int index) = 0;
    virtual void setCameraPosition(int position) = 0;
    virtual void useLens(media::DeviceType type) = 0;
    virtual void setDepthMode(bool on) = 0;
};

class ResetSteps {
public:
    // A changed setting the session is built from (photo format, focus) resets the camera this
    // much later, once per change.
    static constexpr double kSettingResetDelay = 0.5;

    virtual ~ResetSteps() = default;
    // The exposure bias back to zero, then the reset.
    virtual void needCameraReset() = 0;
    // Once the stops a pause queued are settled, a camera that is not running is reset.
    virtual void resetWhenStopped() = 0;
    // A reset is running now.
    virtual bool resetting() const = 0;
};

// ---- the preview's controls: the screen ratio and what lies over the preview

class ScreenSteps {
public:
    virtual ~ScreenSteps() = default;
    // The screen ratio: 0 4:3, 1 16:9, 2 1:1, 3 3:2. Any thread.
    virtual int ratio() const = 0;
    virtual void setRatio(int screenSize) = 0;
    // The screen ratio on the preview area, the ratio label and the film labels.
    virtual void refreshScreenRatio() = 0;
    // A new grid over the preview for the screen ratio.
    virtual void updateGrid() = 0;
    // The zoom dial back to 1 and the camera's zoom to 1.0.
    virtual void configureZoomSlider() = 0;
    // A new camera handed to the screen's controls (torch, focus strip).
    virtual void changeCameraDevice(const std::shared_ptr<media::CaptureDevice>& device) = 0;
};

class ModeSteps {
public:
    virtual ~ModeSteps() = default;
    // The camera mode: 0 automatic, 1 manual, 2 long exposure. Any thread.
    virtual int mode() const = 0;
    // The mode set and applied (a stored mode restored by the reset).
    virtual void restoreCameraMode(int mode) = 0;
    // The camera-mode button's action (the next mode).
    virtual void touch_cameraMode() = 0;
    // The manual-exposure camera, handed each new camera and session.
    virtual MenualCamera& manualCamera() = 0;
    // The long exposure: its length in seconds, whether it collects frames now (any thread),
    // and the level guide laid over the preview while it runs.
    virtual double longExposureSeconds() const = 0;
    virtual bool longExposureRunning() const = 0;
    virtual void setLongExposureRunning(bool running) = 0;
    virtual void installShakeDetectionView() = 0;
    virtual void removeShakeDetectionView() = 0;
};

class DeviceWatch {
public:
    virtual ~DeviceWatch() = default;
    // A change of the observed camera: readouts and the white-balance panel.
    virtual void observeValue(const DeviceChange& change) = 0;
    // The exposure-bias wheel back on `value`.
    virtual void selectBiasValue(double value) = 0;
};

// ---- the frames

// The delegates the capture outputs deliver to (each holds the frame path weakly).
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual std::shared_ptr<media::SampleBufferDelegate> sampleBufferDelegate() = 0;
    // The outputs a synchroniser delivers for (depth mode).
    struct SynchronizedOutputs {
        std::shared_ptr<media::VideoDataOutput> video;
        std::shared_ptr<media::AudioDataOutput> audio;
        std::shared_ptr<media::MetadataOutput> metadata;
    };
    virtual std::shared_ptr<media::OutputSynchronizerDelegate> synchronizerDelegate(SynchronizedOutputs outputs) = 0;
    // The preview's size in device pixels, read again from the preview view.
    virtual void updatePreviewPixelSize() = 0;
};

// The preview as a recorder draws on it. Any thread.
class PreviewDisplay {
public:
    virtual ~PreviewDisplay() = default;
    virtual void showPreviewImage(const gpu::Image& image) = 0;
    // The film of the shared filter settings, then the crop of the screen ratio.
    virtual gpu::Image applyLiveLook(const gpu::Image& image) const = 0;
};

// The long-press recording as the frame path feeds it and the layout starts it. The three
// readers on any thread.
class RecordingTap {
public:
    virtual ~RecordingTap() = default;
    // The shutter's long-press recogniser.
    virtual void installShutterLongPress() = 0;
    virtual bool shutterHeld() const = 0;
    virtual std::shared_ptr<LiveRecorder> recorder() const = 0;
    virtual std::shared_ptr<RecordingIndicator> indicator() const = 0;
    // Makes the indicator on first use and a new recorder drawing on `display` (main thread).
    virtual void setUpVideoRecorder(PreviewDisplay& display) = 0;
};

// The still capture as the frame path feeds it (frame queue).
class StillFrames {
public:
    virtual ~StillFrames() = default;
    // While set, live frames are not shown.
    virtual bool previewPaused() const = 0;
    // A long exposure collects the camera's frames (camera mode 2, collection started).
    virtual bool collectingLongExposure() const = 0;
    virtual void addLongExposureFrame(const gpu::PixelBuffer& frame) = 0;
    // A frame taken as a photo, on its way to the capture pipeline.
    virtual void takeFrame(const CapturedFrame& captured) = 0;
};

// ---- the shutter

class ShutterControl {
public:
    virtual ~ShutterControl() = default;
    virtual void takePicture() = 0;
    // A self-timer countdown from the timer's seconds in `parent` (white, `font` at `pointSize`),
    // kept as the shutter's `countDown` in place of any earlier one. Its owner says what its end
    // does.
    virtual CountdownTimerView* startCountdown(QWidget* parent, QRectF frame, const QString& font, double pointSize) = 0;
    // A countdown that has run out goes (the shutter's `countDown` cleared when it is that one).
    virtual void dropCountdown(CountdownTimerView* countdown) = 0;
    // The self-timer's seconds (0 off).
    virtual double timerSeconds() const = 0;
    // The processing overlay faded out (the shutter open once it has gone) and the preview's
    // pause lifted.
    virtual void endProcessing() = 0;
    // The portrait capture object made when there is none yet.
    virtual void preparePortraitCapture() = 0;
};

// ---- the screen's direct controls

class TouchSteps {
public:
    virtual ~TouchSteps() = default;
    // Swipes and taps on the touch area and on the manual panel.
    virtual void installGestureRecognizers() = 0;
    // Whether a tap focuses automatically at its point (else it locks the focus there).
    virtual void setTapToAutoFocus(bool automatic) = 0;
};

// ---- the start-up

class ScreenResume {
public:
    virtual ~ScreenResume() = default;
    // Another screen has closed: overlays gone, the preview shown, the camera running again.
    virtual void resumeAfterScreenClosed() = 0;
    // With a session wrapper: one location fix (location tagging on) and a camera reset when its
    // session is not running.
    virtual void restartCameraIfStopped() = 0;
};

} // namespace kiplo
