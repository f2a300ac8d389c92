#pragma once
// The camera screen's session work: the camera reset, which builds a new capture-session
// wrapper on the chosen camera with the screen's connection settings and its frame and sound
// outputs and starts it, the pause before another screen opens, and the start. Main thread.

namespace kiplo::media {
class CaptureConnection;
}

namespace kiplo {

class MidasCamera;
class ViewController;

class CameraReset {
public:
    explicit CameraReset(ViewController& screen) : screen_(screen) {}

    // The exposure bias back to zero, then the reset.
    void needCameraReset();
    // Skipped (after a line) while one runs: the old session stopped, then a new wrapper.
    void resetCamera();
    // Without camera access nothing changes. Otherwise a new wrapper on the front camera for
    // lens index -1, the back camera else, with the frame output on the frame queue and the sound
    // output on the main queue, started 0.1 s later; a camera that cannot be set up is logged and
    // the wrapper is kept unstarted.
    void configureVideoConnection();
    // The connection of every new wrapper: landscape right, standard stabilisation, mirrored for
    // the front camera; the screen's camera position follows.
    void videoConnectionConfigurator(media::CaptureConnection& connection);
    void startCamera();
    // The preview picture cleared; the session stopped on a user-initiated global queue (its
    // inputs and outputs kept, so a start resumes it). Returns at once.
    void pauseCamera();

private:
    ViewController& screen_;
};

} // namespace kiplo
