#include "camera/session/CameraReset.h"

#include "camera/layout/CameraOutlets.h"
#include "camera/layout/WhiteBalanceController.h"
#include "camera/manual/MenualCamera.h"
#include "camera/session/CameraSession.h"
#include "camera/session/DepthSetUp.h"
#include "camera/session/MidasCamera.h"
#include "core/settings/CameraSettings.h"
#include "media/capture/CaptureDevice.h"
#include "media/capture/CaptureSession.h"
#include "media/capture/PhotoOutput.h"
#include "platform/Dispatch.h"
#include "platform/KeyObserver.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Permissions.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kiplo {

CameraReset::CameraReset(CameraSession& session, const CameraOutlets& outlets, Peers peers, OwnerGuard owner)
    : session_(session), outlets_(outlets), peers_(peers), owner_(std::move(owner))
{
}

void CameraReset::followSettings()
{
    outputMode_ = observeKey(owner_, settings_keys::kOutputMode,
                             [this] { runOnMainAfter(owner_, kSettingResetDelay, [this] { needCameraReset(); }); });
}

void CameraReset::needCameraReset()
{
    log("🔄 [ViewController] needCameraReset 호출됨!");
    log("needCameraReset");
    peers_.manual.selectBiasValue(0);
    resetCamera();
}

void CameraReset::resetWhenStopped()
{
    session_.pendingStops->settle(owner_.guard([this] {
        if (session_.videoCamera && !session_.videoCamera->isRunning())
            needCameraReset();
    }));
}

bool CameraReset::resetting() const { return session_.isResettingCamera; }

void CameraReset::resetCamera()
{
    CameraSession& s = session_;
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
    peers_.screen.refreshScreenRatio();
    peers_.screen.configureZoomSlider();
    setupManualCamera();
    // The stored mode is read as an object, so that an absent key is told apart from 0: an
    // integer, or a number with an exact integer value, is restored; anything else leaves it.
    if (const auto stored = UserDefaults::standard().object(cameraModeKey)) {
        const auto mode = stored->toInt();
        if (mode && *mode >= std::numeric_limits<int>::min() && *mode <= std::numeric_limits<int>::max())
            peers_.modes.restoreCameraMode(int(*mode));
    }
    s.isResettingCamera = false;
}

void CameraReset::configureVideoConnection()
{
    CameraSession& s = session_;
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
        owner_.guard([&s](MidasCamera&, media::CaptureConnection& connection) { s.videoConnectionConfigurator(connection); });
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
    const auto frames = frames_.lock();
    const auto delegate = frames ? frames->sampleBufferDelegate() : nullptr;
    // The white-balance panel puts the new camera back to automatic white balance.
    if (WhiteBalanceController* panel = outlets_.whiteBalancePanel)
        panel->applyWhiteBalance();
    camera->enableVideoDataOutput(media::deliverOn(s.videoQueue), delegate);
    camera->enableAudioDataOutput(media::deliverOnMainQueue(), delegate);
    if (s.depthModeOn()) {
        setDepthDataDelegate_new(); // starts the session itself
        return;
    }
    runOnMainAfter(owner_, 0.1, [&s] { s.startCamera(); });
}

void CameraReset::configurePhotoOutput()
{
    CameraSession& s = session_;
    if (!s.videoCamera || !s.videoCamera->photoOutput)
        return;
    media::PhotoOutput& output = *s.videoCamera->photoOutput;
    // Not an integer (absent, text, a fraction): no mode, so the prioritisation stays.
    const auto mode = camera_settings::outputMode();
    output.setHighResolutionCaptureEnabled(true);
    if (mode && *mode >= 0 && *mode <= 2)
        output.setMaxPhotoQualityPrioritization(media::QualityPrioritization(3 - int(*mode)));
    if (s.depthModeOn()) {
        output.setMaxPhotoQualityPrioritization(media::QualityPrioritization::quality);
        output.setDepthDataDeliveryEnabled(output.isDepthDataDeliverySupported());
        output.setPortraitEffectsMatteDeliveryEnabled(output.isPortraitEffectsMatteDeliverySupported());
    } else {
        output.setDepthDataDeliveryEnabled(false);
        output.setPortraitEffectsMatteDeliveryEnabled(false);
    }
    // A reset in manual mode goes back to the automatic mode, which the button's action stores.
    if (peers_.modes.mode() == 1)
        peers_.modes.touch_cameraMode();
}

void CameraReset::setupManualCamera()
{
    CameraSession& s = session_;
    if (!s.cameraDevice) {
        log("Failed to obtain camera device.");
        return;
    }
    if (!s.videoCamera)
        return;
    peers_.modes.manualCamera().configureDeviceInput(s.cameraDevice, s.videoCamera->captureSession);
    runOnMainAfter(owner_, kObserverDelay, [this, device = s.cameraDevice] { addDeviceObservers(device); });
}

void CameraReset::addDeviceObservers(const std::shared_ptr<media::CaptureDevice>& device)
{
    if (!device)
        return;
    // The observations of the reset before go first: one of each per camera, so a change is
    // heard once. The device calls back on the thread that changed it; the screen hears it on
    // the main thread.
    auto& observations = session_.deviceObservations;
    observations.clear();
    const OwnerGuard owner = owner_;
    DeviceWatch& watch = peers_.manual;
    observations.push_back(device->observe(media::DeviceKey::exposureTargetOffset, [owner, &watch] {
        runOnMain(owner, [&watch] { watch.observeValue(DeviceChange{media::DeviceKey::exposureTargetOffset, std::nullopt}); });
    }));
    std::weak_ptr<media::CaptureDevice> weak = device;
    observations.push_back(device->observe(media::DeviceKey::deviceWhiteBalanceGains, [owner, &watch, weak] {
        const auto observed = weak.lock();
        if (!observed)
            return;
        const media::WhiteBalanceGains gains = observed->deviceWhiteBalanceGains();
        runOnMain(owner, [&watch, gains] { watch.observeValue(DeviceChange{media::DeviceKey::deviceWhiteBalanceGains, gains}); });
    }));
    // The readouts show the camera's exposure from now on, not only after its metering next
    // changes: a camera that never reports one (a computer's, a stopped one) still shows its ISO.
    watch.observeValue(DeviceChange{media::DeviceKey::exposureTargetOffset, std::nullopt});
    peers_.screen.changeCameraDevice(device);
}

void CameraReset::setDepthDataDelegate_new()
{
    const auto frames = frames_.lock();
    kiplo::setDepthDataDelegate_new(session_, frames.get());
}

// ---- the lens picker's choices

void CameraReset::setCameraDeviceIndex(int index) { session_.cameraDeviceIndex = index; }

void CameraReset::setCameraPosition(int position) { session_.cameraPosition = position; }

void CameraReset::useLens(media::DeviceType type)
{
    session_.selectedDeviceType = {type};
    if (session_.videoCamera)
        needCameraReset();
}

void CameraReset::setDepthMode(bool on) { session_.enableDepthMap = on; }

} // namespace kiplo
