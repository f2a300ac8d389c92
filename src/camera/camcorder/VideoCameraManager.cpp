/*
 * Configures and stops a capture session on a serial queue and publishes the outcome on the main
 * queue. Queued session jobs hold the manager weakly, so one that runs after the manager has gone
 * does nothing.
 */
#include "camera/camcorder/VideoCameraManager.h"

#include "media/capture/CaptureSession.h"
#include "platform/MainQueue.h"

namespace kiplo {

using namespace media;

std::string describe(VideoCameraError error)
{
    switch (error) {
    case VideoCameraError::permissionDenied: return "카메라 접근 권한이 거부되었습니다.";
    case VideoCameraError::cameraSetupFailed: return "카메라 설정에 실패했습니다.";
    case VideoCameraError::sessionNotRunning: return "카메라 세션이 실행되지 않았습니다.";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::shared_ptr<VideoCameraManager> VideoCameraManager::create()
{
    std::shared_ptr<VideoCameraManager> manager(new VideoCameraManager());
    // Cannot move into the constructor: weak_from_this() is empty until a shared_ptr owns the
    // manager.
    manager->setupSession();
    return manager;
}

VideoCameraManager::VideoCameraManager() : captureSession(std::make_shared<CaptureSession>()) {}

VideoCameraManager::~VideoCameraManager()
{
    stopSession(); // finds the manager gone; the session is released with it
}

void VideoCameraManager::setupSession()
{
    sessionQueue.async([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->configureSession();
    });
}

void VideoCameraManager::configureSession()
{
    ConfigurationScope configuration(*captureSession);
    const auto device = CaptureDevice::defaultDevice(DeviceType::wideAngle, MediaType::video, DevicePosition::back);
    // A missing camera gives a null input, so all the failures share the one path below.
    const auto input = device ? CaptureDeviceInput::create(device) : nullptr;
    if (input && captureSession->canAddInput(input)) {
        captureSession->addInput(input);
        return;
    }
    // Held strongly here, so the manager lives until the error is published.
    MainQueue::async([self = shared_from_this()] { self->error = VideoCameraError::cameraSetupFailed; });
}

void VideoCameraManager::stopSession()
{
    sessionQueue.async([weak = weak_from_this()] {
        auto self = weak.lock();
        // A session that is not running leaves isSessionRunning untouched.
        if (!self || !self->captureSession->isRunning())
            return;
        self->captureSession->stopRunning();
        MainQueue::async([weak] {
            if (auto owner = weak.lock())
                owner->isSessionRunning = false;
        });
    });
}

} // namespace kiplo
