#pragma once
// What the still-capture controller reads and changes on the camera screen, which sits above
// the capture pipeline: the camera screen implements it over its fields, tests with a fake.
// Every member is called on the main thread.

#include <functional>
#include <memory>
#include <optional>

namespace kiplo::media {
class CaptureDevice;
class PhotoOutput;
}

namespace kiplo::capture {

class PortraitCaptureClass;

// The screen's state a shutter press reads.
struct PressFacts {
    int deviceOrientation = 1; // 1 portrait, 2 upside down, 3 landscape left, 4 landscape right, …
    int cameraPosition = 1;    // 1 back, 2 front
    int cameraMode = 0;        // 0 automatic, 1 manual, 2 long exposure
    double liveCaptureTime = 1.0; // seconds of a long exposure
    bool depthModeOn = false;  // the lens picker's portrait mode
};

// The camera screen's state a capture freezes.
struct CameraScreenState {
    // The platform's device position: 1 back, 2 front.
    int cameraPosition = 1;
    // The screen-ratio code: 1 16:9, 2 1:1, 3 3:2, any other value uncropped.
    int screenSize = 0;
    // The camera in use; null while the screen has none.
    std::shared_ptr<media::CaptureDevice> cameraDevice;
};

class StillCaptureScreen {
public:
    virtual ~StillCaptureScreen() = default;

    virtual PressFacts pressFacts() const = 0;
    // The position, ratio and device a capture freezes; none: taken as from the back camera,
    // uncropped, without the device's exposure facts.
    virtual std::optional<CameraScreenState> cameraScreenState() const { return std::nullopt; }
    // The session's photo output; null without a session wrapper.
    virtual std::shared_ptr<media::PhotoOutput> photoOutput() const = 0;
    // `portraitCapture`, which depth mode's shutter uses; null while the screen has none.
    virtual PortraitCaptureClass* portraitCapture() const { return nullptr; }

    // `takenOrientation` and `isRowMode` at a press.
    virtual void notePress(int takenOrientation, bool isRowMode) = 0;
    virtual void setShutterEnable(bool enabled) = 0;
    // `liveCaptureStart`: a long exposure collects the camera's frames while it is set.
    virtual void setLiveCaptureStart(bool running) = 0;
    virtual void installShakeDetectionView() = 0;
    virtual void removeShakeDetectionView() = 0;
    virtual void requestReviewIfNeeded() = 0;

    // The preview back at full opacity.
    virtual void resumePreview() = 0;
    // The camera-mode indicator back (alpha 1) and the saving notice hidden (alpha 0).
    virtual void restoreModeIndicator() = 0;
    // Fades out the processing overlay when one is shown, clears the field and then runs
    // `afterFade`; without an overlay nothing happens (`afterFade` neither).
    virtual void hideProcessingOverlay(std::function<void()> afterFade) = 0;
    // `isPreviewEffectPaused` cleared, the preview at full opacity, the shutter open.
    virtual void resetAfterSave() = 0;
    // The photo library has reported on a photo the capture handed it (the library writer checks
    // the access): whether it holds it ("Save failed" when it does not).
    virtual void photoSaved(bool saved) = 0;
    // A pressed photo nothing on disk holds: neither the gallery, the album nor an entry a later
    // start takes up. It was lost (the capture failed, no frame came), or it waits in memory for
    // room, which a quit would lose ("Save failed"). At most once per photo, and not after
    // photoSaved(false) for the same photo (the person knows already).
    virtual void photoNotKept() = 0;

    // ---- around the save preview
    enum class SessionState { none, running, stopped };
    // The session wrapper: none, or whether its session runs.
    virtual SessionState sessionState() const { return SessionState::none; }
    // The preview paused and the session stopped while another screen covers the camera.
    virtual void pauseCamera() {}
    virtual void needCameraReset() {}
    // Once a pause's stop has settled (a stop not begun called off, one under way waited for),
    // the camera reset if it does not run.
    virtual void resetCameraWhenStopped()
    {
        if (sessionState() == SessionState::stopped)
            needCameraReset();
    }
    // `volumeShutterBlock`: the volume keys take no photo while set.
    virtual void setVolumeShutterBlock(bool blocked) { (void)blocked; }
};

} // namespace kiplo::capture
