/*
 * Wraps a capture session that starts on a background queue and stops on the caller's thread. The
 * queued start and stop() take the same mutex in StartState, so a stop either comes first, and the
 * start then finds wanted false, or waits until the start has finished.
 */
#include "shell/camera_stub/MidasCamera.h"

#include "media/capture/CaptureDevice.h"
#include "media/capture/CaptureSession.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <mutex>

namespace kiplo {

// Whether the session is wanted running; the lock orders a background start against stop().
struct MidasCamera::StartState {
    std::mutex mutex;
    bool wanted = false;
};

MidasCamera::MidasCamera(media::DevicePosition position)
    : session_(std::make_shared<media::CaptureSession>()), startState_(std::make_shared<StartState>()),
      position_(position)
{
    session_->beginConfiguration();
    session_->setSessionPreset(media::SessionPreset::photo);
    auto device = media::CaptureDevice::defaultDevice(media::DeviceType::wideAngle, media::MediaType::video, position);
    if (!device) {
        log("❌ [MidasCamera] no camera at position " + std::to_string(int(position)));
    } else {
        media::CaptureError error;
        auto input = media::CaptureDeviceInput::create(device, &error);
        if (!input || !session_->canAddInput(input) || !session_->addInput(input))
            log("❌ [MidasCamera] cannot add the camera input: " + error.message);
    }
    // Reached on the failure paths too, so the configuration opened above is closed even when the
    // session has no input.
    session_->commitConfiguration();
}

// No position is passed here, so cameraPosition() reports the default, back, whichever camera the
// given session uses.
MidasCamera::MidasCamera(std::shared_ptr<media::CaptureSession> session)
    : session_(std::move(session)), startState_(std::make_shared<StartState>())
{
}

MidasCamera::~MidasCamera() = default;

void MidasCamera::start()
{
    if (session_->isRunning())
        return;
    {
        std::lock_guard lock(startState_->mutex);
        startState_->wanted = true;
    }
    // The weak pointer keeps a waiting start from prolonging the session's life, while the shared
    // state keeps the mutex valid after the wrapper is gone.
    std::weak_ptr<media::CaptureSession> weakSession = session_;
    DispatchQueue::global(QoS::userInitiated).async([weakSession, state = startState_] {
        std::lock_guard lock(state->mutex);
        auto session = weakSession.lock();
        if (session && state->wanted)
            session->startRunning();
    });
}

void MidasCamera::stop()
{
    std::lock_guard lock(startState_->mutex);
    // Cleared before the running check, because a start may still be queued while the session is
    // not yet running.
    startState_->wanted = false;
    if (!session_->isRunning())
        return;
    session_->stopRunning();
    for (const auto& input : session_->inputs())
        session_->removeInput(input);
}

bool MidasCamera::isRunning() const { return session_->isRunning(); }

} // namespace kiplo
