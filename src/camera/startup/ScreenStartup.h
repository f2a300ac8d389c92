#pragma once
// How the camera screen comes up and keeps its camera running while other screens open and
// close: the load steps (shared instance, first-run decision, album, portrait object,
// defaults, depth-model preload, the closing notifications), the normal flow that creates the
// album, finishes what an earlier run left of its photos and starts the camera, the onboarding gate, the resume after a screen closes, the
// device orientation and the settings button. Main thread.

namespace kiplo {

class ViewController;

class ScreenStartup {
public:
    static constexpr const char* appFlowInitializedKey = "appFlowInitialized";
    static constexpr const char* albumCreatedKey = "albumCreated";
    // The depth-model preload waits this long after the load: less when the depth lens is chosen.
    static constexpr double depthLensPreloadDelay = 0.5;
    static constexpr double otherLensPreloadDelay = 5.0;

    explicit ScreenStartup(ViewController& screen) : screen_(screen) {}

    // The camera is ready: camera and microphone authorised, photo library authorised or limited.
    static bool permissionTestPasses();

    void viewDidLoad();
    void viewDidAppear();
    void continueNormalAppFlow();
    void showStartView();
    void startViewDidComplete();
    void resumeAfterScreenClosed();
    // With a session wrapper: one location fix (location tagging on) and a camera reset when its
    // session is not running.
    void restartCameraIfStopped();
    void orientationChanged(int deviceOrientation);
    void deviceDidRotate();
    void openSettings();
    // After the album step of the normal flow, once: the library saves, queued captures and
    // in-place saves an earlier run left.
    void finishWhatEarlierRunsLeft();

private:
    ViewController& screen_;
    bool recoveryStarted_ = false;
};

} // namespace kiplo
