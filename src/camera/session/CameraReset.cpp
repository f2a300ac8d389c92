#include "camera/session/CameraReset.h"

#include "camera/ViewController.h"
#include "camera/preview/FramePath.h"
#include "camera/session/MidasCamera.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureSession.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Permissions.h"

namespace kiplo {

void CameraReset::needCameraReset()
{
    log("🔄 [ViewController] needCameraReset 호출됨!");
    log("needCameraReset");
    if (screen_.seams.selectBiasValue)
        screen_.seams.selectBiasValue(0);
    resetCamera();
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
    // The photo output, the screen ratio, the zoom dial, the manual camera and the saved camera
    // mode follow here as their parts land.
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
    camera->enableVideoDataOutput(media::deliverOn(s.videoQueue), delegate);
    camera->enableAudioDataOutput(media::deliverOnMainQueue(), delegate);
    // Depth mode builds its synchroniser here and starts the session itself once the lens
    // picker exists; until then the session starts directly.
    runOnMainAfter(s.owner(), 0.1, [&s] { s.startCamera(); });
}

void CameraReset::videoConnectionConfigurator(media::CaptureConnection& connection)
{
    const bool front = screen_.cameraDeviceIndex == -1;
    connection.setVideoOrientation(media::VideoOrientation::landscapeRight);
    connection.setPreferredVideoStabilizationMode(media::VideoStabilizationMode::standard);
    connection.setVideoMirrored(front);
    screen_.cameraPosition = front ? 2 : 1;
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
    DispatchQueue::global(QoS::userInitiated).async([camera] {
        if (auto c = camera.lock(); c && c->captureSession->isRunning())
            c->captureSession->stopRunning();
    });
}

} // namespace kiplo
