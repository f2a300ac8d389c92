#pragma once
// The camera reset: a new capture-session wrapper on the chosen camera, built into the session
// with the connection settings and the frame and sound outputs (or the depth set-up's
// synchroniser), the photo options of the output mode, the manual-exposure camera handed the
// camera, the device observers and the saved camera mode. Also what the lens picker changes.
// Main thread.
//
// It runs the screen's steps through the interfaces it is given: the preview controls' ratio,
// zoom dial and camera change (ScreenSteps), the camera modes (ModeSteps), the manual controls'
// readouts and bias wheel (DeviceWatch); the frames go to the frame path (FrameSink); the
// screen's white-balance panel (its outlet) puts each new camera back to automatic white balance.

#include "camera/PartInterfaces.h"
#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"

#include <memory>

namespace kiplo {

class CameraSession;
struct CameraOutlets;

class CameraReset final : public ResetSteps, public LensHost {
public:
    // The user-defaults key of the stored camera mode.
    static constexpr const char* cameraModeKey = "cameraModeKey";
    // The device observers follow the manual camera's set-up this much later.
    static constexpr double kObserverDelay = 0.5;

    struct Peers {
        ScreenSteps& screen;
        ModeSteps& modes;
        DeviceWatch& manual;
    };

    // `outlets`: the screen's views, filled once its view tree is built.
    CameraReset(CameraSession& session, const CameraOutlets& outlets, Peers peers, OwnerGuard owner);

    // The frame path the new wrappers' outputs deliver to; none: the outputs deliver nowhere.
    // Set once the frame path exists (it is built after the parts that reset the camera).
    void setFrameSink(std::weak_ptr<FrameSink> frames) { frames_ = std::move(frames); }

    // From now on each change of the photo format resets the camera kSettingResetDelay later.
    void followSettings();

    // ---- ResetSteps
    void needCameraReset() override;
    // Once the stops a pause queued are settled (those not begun called off, one under way
    // waited for), a camera that is not running is reset: otherwise a late stop could stop the
    // camera after a check found it running.
    void resetWhenStopped() override;
    bool resetting() const override;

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
    // on the main thread. The readouts take the camera's exposure at once, then the camera goes
    // to changeCameraDevice.
    void addDeviceObservers(const std::shared_ptr<media::CaptureDevice>& device);
    // Depth mode's outputs (session/DepthSetUp.h); it starts the session.
    void setDepthDataDelegate_new();

    // ---- LensHost
    void setCameraDeviceIndex(int index) override;
    void setCameraPosition(int position) override;
    // The lens's camera type; a camera reset follows while a session wrapper exists.
    void useLens(media::DeviceType type) override;
    void setDepthMode(bool on) override;

private:
    CameraSession& session_;
    const CameraOutlets& outlets_;
    Peers peers_;
    OwnerGuard owner_;
    std::weak_ptr<FrameSink> frames_;
    Cancellable outputMode_;
};

} // namespace kiplo
