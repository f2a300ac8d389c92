#include "camera/session/CameraReset.h"

#include "camera/ViewController.h"
#include "camera/layout/WhiteBalanceController.h"
#include "camera/preview/FramePath.h"
#include "camera/session/MidasCamera.h"
#include "core/settings/CameraSettings.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureDevice.h"
#include "media/capture/CaptureSession.h"
#include "media/capture/PhotoOutput.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Permissions.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kiplo {

void CameraReset::needCameraReset()
{
    log("🔄 [ViewController] needCameraReset 호출됨!");
    log("needCameraReset");
    if (screen_.seams.selectBiasValue)
        screen_.seams.selectBiasValue(0);
    resetCamera();
}

void CameraReset::resetWhenStopped()
{
    ViewController& s = screen_;
    s.pendingStops->settle(s.owner().guard([&s] {
        if (s.videoCamera && !s.videoCamera->isRunning())
            s.needCameraReset();
    }));
}

void CameraReset::resetCamera()
{
    ViewController& s = screen_;
    log("🔄 [ViewController] resetCamera 호출됨!");
    if (s.isResettingCamera) {
        log("⚠️ [ViewController] 카메라 재설정 이미 진행 중 - 스킵");
        return;
    }
    s.isResettingCamera = true;
    if (s.videoCamera && s.videoCamera->isRunning()) {
        s.videoCamera->stop();
        s.videoCamera.reset();
    }
    s.cameraPreset = media::SessionPreset::photo;
    configureVideoConnection();
    configurePhotoOutput();
    s.refreshScreenRatio();
    s.configureZoomSlider();
    setupManualCamera();
    // The stored mode is read as an object, so that an absent key is told apart from 0: an
    // integer, or a number with an exact integer value, is restored; anything else leaves it.
    if (const auto stored = UserDefaults::standard().object(cameraModeKey)) {
        const auto mode = stored->toInt();
        if (mode && *mode >= std::numeric_limits<int>::min() && *mode <= std::numeric_limits<int>::max()) {
            s.cameraMode = int(*mode);
            s.changeCameraMode(int(*mode));
        }
    }
    s.isResettingCamera = false;
}

void CameraReset::configureVideoConnection()
{
    ViewController& s = screen_;
    const int status = Permissions::shared().status(PermissionKind::camera);
    log("🎥 [ViewController] configureVideoConnection - Camera 권한 상태: " + std::to_string(status));
    if (status != PermissionStatus::authorized) {
        log("⛔️ [ViewController] configureVideoConnection: 카메라 권한 없음 - 초기화 중단");
        return;
    }
    log(std::string("configureVideoConnection : ") + (s.videoCamera ? "MidasCamera" : "nil"));
    // Also a wrapper whose start is still under way: stop() waits for it, so no camera keeps
    // running behind the new one.
    if (s.videoCamera)
        s.videoCamera->stop();
    s.videoCamera.reset();

    MidasCamera::Configurator configurator;
    configurator.videoConnectionConfigurator =
        s.owner().guard([&s](MidasCamera&, media::CaptureConnection& connection) { s.videoConnectionConfigurator(connection); });
    configurator.videoDeviceConfigurator = [](MidasCamera&, media::CaptureDevice&) {};
    auto camera = std::make_shared<MidasCamera>(s.cameraPreset, media::DevicePosition::back, std::move(configurator));
    s.videoCamera = camera;

    const auto position = s.cameraDeviceIndex == -1 ? media::DevicePosition::front : media::DevicePosition::back;
    if (auto configured = camera->configureDevice(position, s.selectedDeviceType); !configured) {
        const auto& error = configured.error();
        if (const auto* own = std::get_if<MidasCamera::Error>(&error)) {
            switch (*own) {
            case MidasCamera::Error::noDeviceFound: log("⚠️ [ViewController] 카메라 장치를 찾을 수 없습니다"); break;
            case MidasCamera::Error::cannotAddInput: log("⚠️ [ViewController] 카메라 입력을 추가할 수 없습니다"); break;
            case MidasCamera::Error::cannotAddOutput: log("⚠️ [ViewController] 카메라 출력을 추가할 수 없습니다"); break;
            }
        } else {
            log("⚠️ [ViewController] 카메라 설정 중 오류 발생: " + describe(error));
        }
        return;
    }
    camera->cameraPosition = position;
    s.cameraDevice = camera->videoDevice();
    const auto delegate = s.framePath().sampleBufferDelegate();
    // The white-balance panel puts the new camera back to automatic white balance.
    if (WhiteBalanceController* panel = WhiteBalanceController::instance())
        panel->applyWhiteBalance();
    camera->enableVideoDataOutput(media::deliverOn(s.videoQueue), delegate);
    camera->enableAudioDataOutput(media::deliverOnMainQueue(), delegate);
    if (s.isDepthModeOn()) {
        s.setDepthDataDelegate_new(); // starts the session itself
        return;
    }
    runOnMainAfter(s.owner(), 0.1, [&s] { s.startCamera(); });
}

void CameraReset::configurePhotoOutput()
{
    ViewController& s = screen_;
    if (!s.videoCamera || !s.videoCamera->photoOutput)
        return;
    media::PhotoOutput& output = *s.videoCamera->photoOutput;
    // Not an integer (absent, text, a fraction): no mode, so the prioritisation stays.
    const auto mode = camera_settings::outputMode();
    output.setHighResolutionCaptureEnabled(true);
    if (mode && *mode >= 0 && *mode <= 2)
        output.setMaxPhotoQualityPrioritization(media::QualityPrioritization(3 - int(*mode)));
    if (s.isDepthModeOn()) {
        output.setMaxPhotoQualityPrioritization(media::QualityPrioritization::quality);
        output.setDepthDataDeliveryEnabled(output.isDepthDataDeliverySupported());
        output.setPortraitEffectsMatteDeliveryEnabled(output.isPortraitEffectsMatteDeliverySupported());
    } else {
        output.setDepthDataDeliveryEnabled(false);
        output.setPortraitEffectsMatteDeliveryEnabled(false);
    }
    // A reset in manual mode goes back to the automatic mode, which the button's action stores.
    if (s.cameraMode == 1)
        s.touch_cameraMode();
}

void CameraReset::setupManualCamera()
{
    ViewController& s = screen_;
    if (!s.cameraDevice) {
        log("Failed to obtain camera device.");
        return;
    }
    if (!s.videoCamera)
        return;
    s.menualCamera.configureDeviceInput(s.cameraDevice, s.videoCamera->captureSession);
    runOnMainAfter(s.owner(), kObserverDelay, [&s, device = s.cameraDevice] { s.addDeviceObservers(device); });
}

void CameraReset::addDeviceObservers(const std::shared_ptr<media::CaptureDevice>& device)
{
    ViewController& s = screen_;
    if (!device)
        return;
    // The observations of the reset before go first: one of each per camera, so a change is
    // heard once. The device calls back on the thread that changed it; the screen hears it on
    // the main thread.
    s.deviceObservations.clear();
    const OwnerGuard owner = s.owner();
    s.deviceObservations.push_back(device->observe(media::DeviceKey::exposureTargetOffset, [owner, &s] {
        runOnMain(owner, [&s] { s.observeValue(DeviceChange{media::DeviceKey::exposureTargetOffset, std::nullopt}); });
    }));
    std::weak_ptr<media::CaptureDevice> weak = device;
    s.deviceObservations.push_back(device->observe(media::DeviceKey::deviceWhiteBalanceGains, [owner, &s, weak] {
        const auto observed = weak.lock();
        if (!observed)
            return;
        const media::WhiteBalanceGains gains = observed->deviceWhiteBalanceGains();
        runOnMain(owner, [&s, gains] { s.observeValue(DeviceChange{media::DeviceKey::deviceWhiteBalanceGains, gains}); });
    }));
    s.changeCameraDevice(device);
}

void CameraReset::videoConnectionConfigurator(media::CaptureConnection& connection)
{
    const bool front = screen_.cameraDeviceIndex == -1;
    connection.setVideoOrientation(media::VideoOrientation::landscapeRight);
    connection.setPreferredVideoStabilizationMode(media::VideoStabilizationMode::standard);
    connection.setVideoMirrored(front);
    screen_.cameraPosition = front ? 2 : 1;
}

void CameraReset::setZoomFactor(float factor)
{
    ViewController& s = screen_;
    const auto device = s.cameraDevice;
    if (!device)
        return;
    if (const ViewController* live = ViewController::instance(); live && live->isBackground)
        return;
    if (!std::isfinite(factor))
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

void CameraReset::startCamera()
{
    if (screen_.videoCamera)
        screen_.videoCamera->start();
}

void CameraReset::pauseCamera()
{
    if (screen_.filterView)
        screen_.filterView->setImage(gpu::Image());
    if (!screen_.videoCamera)
        return;
    std::weak_ptr<MidasCamera> camera = screen_.videoCamera;
    // A resume calls the stop off while it waits, or waits for it once it has begun.
    const std::shared_ptr<PendingStops> stops = screen_.pendingStops;
    const std::uint64_t ticket = stops->queue();
    DispatchQueue::global(QoS::userInitiated).async([camera, stops, ticket] {
        if (!stops->begin(ticket))
            return;
        if (auto c = camera.lock(); c && c->captureSession->isRunning())
            c->captureSession->stopRunning();
        stops->end();
    });
}

} // namespace kiplo
