#pragma once
// The capture-session wrapper as the life cycle uses it: a session with the photo preset and
// the camera of one position, started on a background queue and stopped with its inputs
// removed. The camera screen's full wrapper (outputs, depth, device control) replaces it.

#include "media/capture/CaptureTypes.h"

#include <memory>

namespace kiplo::media {
class CaptureSession;
}

namespace kiplo {

class MidasCamera {
public:
    // A session with the photo preset and an input for the wide camera at `position` (the
    // session stays without input, after a log line, when there is no such camera).
    explicit MidasCamera(media::DevicePosition position = media::DevicePosition::back);
    // Wraps an existing session.
    explicit MidasCamera(std::shared_ptr<media::CaptureSession> session);
    ~MidasCamera();
    MidasCamera(const MidasCamera&) = delete;
    MidasCamera& operator=(const MidasCamera&) = delete;

    // Returns at once when the session runs; otherwise starts it on the user-initiated global
    // queue. A start still waiting there when stop() is called, or when the wrapper is gone,
    // does nothing.
    void start();
    // When the session runs: stops it (blocking; waits for a start in progress) and removes
    // every input.
    void stop();
    bool isRunning() const;

    const std::shared_ptr<media::CaptureSession>& captureSession() const { return session_; }
    media::DevicePosition cameraPosition() const { return position_; }

private:
    struct StartState;
    std::shared_ptr<media::CaptureSession> session_;
    std::shared_ptr<StartState> startState_;
    media::DevicePosition position_ = media::DevicePosition::back;
};

} // namespace kiplo
