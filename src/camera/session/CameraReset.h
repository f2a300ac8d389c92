#pragma once
// The camera screen's session work: the camera reset, which builds a new capture-session
// wrapper on the chosen camera with the screen's connection settings and its frame and sound
// outputs (or the depth set-up's synchroniser), applies the photo options of the output mode,
// hands the camera to the manual-exposure camera and restores the saved camera mode; the
// device observers, the pause before another screen opens, the start and the zoom. Main thread,
// except setZoomFactor (the caller's thread).

#include <memory>

namespace kiplo::media {
class CaptureConnection;
class CaptureDevice;
} // namespace kiplo::media

namespace kiplo {

class MidasCamera;
class ViewController;

class CameraReset {
public:
    // The user-defaults key of the stored camera mode.
    static constexpr const char* cameraModeKey = "cameraModeKey";
    // The zoom factor never goes beyond this, whatever the format allows.
    static constexpr float kMaxZoomFactor = 10;
    // The device observers follow the manual camera's set-up this much later.
    static constexpr double kObserverDelay = 0.5;

    explicit CameraReset(ViewController& screen) : screen_(screen) {}

    // The exposure bias back to zero, then the reset.
    void needCameraReset();
    // Once the stops a pause queued are settled (those not begun called off, one under way
    // waited for), a camera that is not running is reset: otherwise a late stop could stop the
    // camera after a check found it running.
    void resetWhenStopped();
    // Skipped (after a line) while one runs: the old session stopped, a new wrapper, the photo
    // options, the screen ratio, the zoom dial, the manual camera and the stored camera mode,
    // each step whatever the one before did.
    void resetCamera();
    // Without camera access nothing changes. Otherwise a new wrapper on the front camera for
    // lens index -1, the back camera else, with the frame output on the frame queue and the sound
    // output on the main queue; in depth mode the depth set-up starts it, else it starts 0.1 s
    // later. A camera that cannot be set up is logged and the wrapper kept unstarted.
    void configureVideoConnection();
    // High resolution on; the quality prioritisation of output modes 0, 1 and 2 (3 minus the
    // mode; any other value, or one that is not an integer, leaves it); in depth mode quality
    // and the depth and matte deliveries the output supports, otherwise both off. A reset in
    // manual mode presses the camera-mode button once.
    void configurePhotoOutput();
    // The camera and the session to the manual camera; the device observers 0.5 s later.
    void setupManualCamera();
    // One observation of the camera's exposure target offset and one of its white-balance gains
    // (with the new value), in place of those of the reset before; each change is handled once,
    // on the main thread. Then the camera goes to changeCameraDevice.
    void addDeviceObservers(const std::shared_ptr<media::CaptureDevice>& device);
    // The connection of every new wrapper: landscape right, standard stabilisation, mirrored for
    // the front camera; the screen's camera position follows.
    void videoConnectionConfigurator(media::CaptureConnection& connection);
    void startCamera();
    // The preview picture cleared; the session stopped on a user-initiated global queue (its
    // inputs and outputs kept, so a start resumes it). Returns at once.
    void pauseCamera();
    // The camera's zoom: at least 1, at most the active format's maximum and 10. Nothing without
    // a camera, in the background or for a factor that is not a number; a refused lock is logged.
    void setZoomFactor(float factor);

private:
    ViewController& screen_;
};

} // namespace kiplo
