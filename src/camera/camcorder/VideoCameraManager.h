#pragma once
// The camcorder's second capture session: the back wide camera configured on the manager's own
// serial queue when it is made, with the session's running state, the camera permission and
// the last failure published (changed on the main queue only).

#include "platform/Dispatch.h"
#include "platform/Permissions.h"
#include "platform/Published.h"

#include <memory>
#include <optional>
#include <string>

namespace kiplo {

namespace media {
class CaptureSession;
}

enum class VideoCameraError { permissionDenied, cameraSetupFailed, sessionNotRunning };
// The user-facing (Korean) text of the error.
std::string describe(VideoCameraError error);

class VideoCameraManager : public std::enable_shared_from_this<VideoCameraManager> {
public:
    // Makes the manager and queues the configuration of its session (setupSession()).
    static std::shared_ptr<VideoCameraManager> create();
    // Queues a stop that finds the manager gone: the session goes with the manager.
    virtual ~VideoCameraManager();
    VideoCameraManager(const VideoCameraManager&) = delete;
    VideoCameraManager& operator=(const VideoCameraManager&) = delete;

    Published<bool> isSessionRunning{false};
    // The platform's raw authorisation status; nothing here asks for the permission.
    Published<int> cameraPermissionStatus{PermissionStatus::notDetermined};
    Published<std::optional<VideoCameraError>> error;
    const std::shared_ptr<media::CaptureSession> captureSession;
    // "camera.session.queue": all session work runs here.
    DispatchQueue sessionQueue{"camera.session.queue"};

    // Queues a stop on the session queue (the manager held weakly): a running session is stopped
    // and isSessionRunning then becomes false on the main queue; otherwise nothing is published.
    virtual void stopSession();
    // Queues configureSession() on the session queue (the manager held weakly).
    virtual void setupSession();
    // On the session queue: the back wide camera's input added in one configuration; without a
    // camera, its input or room for it in the session, error becomes cameraSetupFailed on the
    // main queue. The configuration is committed either way.
    virtual void configureSession();

protected:
    VideoCameraManager();
};

} // namespace kiplo
