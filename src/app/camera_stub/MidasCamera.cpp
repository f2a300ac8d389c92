/*
 * Sets up a capture session for photos from one camera, or takes a ready one, and starts and stops
 * it. start() runs the session from a background queue, while stop() halts it on the calling
 * thread and takes its inputs out.
 */
#include "app/camera_stub/MidasCamera.h"

#include "media/capture/CaptureDevice.h"
#include "media/capture/CaptureSession.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

namespace kiplo {

MidasCamera::MidasCamera(media::DevicePosition position)
    : session_(std::make_shared<media::CaptureSession>()), position_(position)
{
    session_->beginConfiguration();
    session_->setSessionPreset(media::SessionPreset::photo);
    // A missing camera or a refused input is logged, not thrown: the session then stays without
    // that input, and commitConfiguration() is still reached.
    auto device = media::CaptureDevice::defaultDevice(media::DeviceType::wideAngle, media::MediaType::video, position);
    if (!device) {
        log("❌ [MidasCamera] no camera at position " + std::to_string(int(position)));
    } else {
        media::CaptureError error;
        auto input = media::CaptureDeviceInput::create(device, &error);
        if (!input || !session_->canAddInput(input) || !session_->addInput(input))
            log("❌ [MidasCamera] cannot add the camera input: " + error.message);
    }
    session_->commitConfiguration();
}

MidasCamera::MidasCamera(std::shared_ptr<media::CaptureSession> session) : session_(std::move(session)) {}

MidasCamera::~MidasCamera() = default;

void MidasCamera::start()
{
    if (session_->isRunning())
        return;
    // The block holds the session itself, not this object, so the camera may be destroyed before
    // it runs.
    DispatchQueue::global(QoS::userInitiated).async([session = session_] { session->startRunning(); });
}

void MidasCamera::stop()
{
    if (!session_->isRunning())
        return;
    session_->stopRunning();
    for (const auto& input : session_->inputs())
        session_->removeInput(input);
}

bool MidasCamera::isRunning() const { return session_->isRunning(); }

} // namespace kiplo
