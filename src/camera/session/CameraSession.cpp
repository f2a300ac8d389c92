#include "camera/session/CameraSession.h"

#include "camera/layout/CameraOutlets.h"
#include "camera/session/MidasCamera.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureDevice.h"
#include "media/capture/CaptureOutputs.h"
#include "media/capture/CaptureSession.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MotionProvider.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace kiplo {

CameraSession::CameraSession(const CameraOutlets& outlets) : outlets_(outlets) {}

CameraSession::~CameraSession() = default;

void CameraSession::adoptDevice(const std::shared_ptr<media::CaptureDevice>& device)
{
    if (!device)
        return;
    cameraPosition = int(device->position());
    cameraDevice = device;
}

void CameraSession::startCamera()
{
    if (videoCamera)
        videoCamera->start();
}

void CameraSession::pauseCamera()
{
    willPause.fire();
    if (outlets_.filterView)
        outlets_.filterView->setImage(gpu::Image());
    if (!videoCamera)
        return;
    std::weak_ptr<MidasCamera> camera = videoCamera;
    // A resume calls the stop off while it waits, or waits for it once it has begun.
    const std::shared_ptr<PendingStops> stops = pendingStops;
    const std::uint64_t ticket = stops->queue();
    QPointer<gpu::ImageView> view = outlets_.filterView;
    DispatchQueue::global(QoS::userInitiated).async([camera, stops, ticket, view] {
        if (!stops->begin(ticket))
            return;
        if (auto c = camera.lock(); c && c->captureSession->isRunning())
            c->captureSession->stopRunning();
        stops->end();
        // A frame on its way when the pause began may have drawn after the clear: once the
        // camera has stopped (and no resume started it again), the preview is cleared for good.
        MainQueue::async([camera, view] {
            const auto c = camera.lock();
            if (view && c && !c->captureSession->isRunning())
                view->setImage(gpu::Image());
        });
    });
}

void CameraSession::setZoomFactor(float factor)
{
    const auto device = cameraDevice;
    if (!device || isBackground || !std::isfinite(factor))
        return;
    media::CaptureError error;
    if (!device->lockForConfiguration(&error)) {
        log("⚠️ [ViewController] 줌 설정 실패: " + error.description());
        return;
    }
    const float upper = std::min(device->activeFormat().videoMaxZoomFactor, kMaxZoomFactor);
    device->setVideoZoomFactor(std::min(std::max(factor, 1.0f), upper));
    device->unlockForConfiguration();
}

void CameraSession::trackDeviceOrientation()
{
    deviceOrientationHelper.startUpdates([this](DeviceOrientation orientation) { orientationChanged(int(orientation)); });
    // Until the first sample: what the helper will read from the device as it rests now (its
    // numbering differs from the platform's in landscape), so the first photos are turned as the
    // later ones are.
    const DeviceMotion motion = MotionProvider::shared().current();
    const Vector3 acceleration{motion.gravity.x + motion.userAcceleration.x, motion.gravity.y + motion.userAcceleration.y,
                               motion.gravity.z + motion.userAcceleration.z};
    orientationChanged(int(DeviceOrientationHelper::decide(acceleration, deviceOrientationHelper.motionLimit())
                               .value_or(MotionProvider::shared().deviceOrientation())));
}

void CameraSession::orientationChanged(int orientation)
{
    deviceOrientation = orientation;
    // Face up, face down and unknown leave the video orientation as it is.
    if (orientation >= 1 && orientation <= 4)
        cameraOrientation = orientation;
}

void CameraSession::videoConnectionConfigurator(media::CaptureConnection& connection)
{
    const bool front = cameraDeviceIndex == -1;
    connection.setVideoOrientation(media::VideoOrientation::landscapeRight);
    connection.setPreferredVideoStabilizationMode(media::VideoStabilizationMode::standard);
    connection.setVideoMirrored(front);
    cameraPosition = front ? 2 : 1;
}

} // namespace kiplo
