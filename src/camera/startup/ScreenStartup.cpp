#include "camera/startup/ScreenStartup.h"

#include "camera/LiveCameraScreen.h"
#include "camera/layout/CameraOutlets.h"
#include "camera/menu/ScreenPresenters.h"
#include "camera/session/MidasCamera.h"
#include "camera/shutter/ProductAlbum.h"
#include "camera/startup/CameraDefaults.h"
#include "capture/CaptureProcessingQueue.h"
#include "capture/InPlaceLane.h"
#include "capture/StillCaptureController.h"
#include "capture/PhotoLibraryWriter.h"
#include "core/settings/CameraSettings.h"
#include "core/usage/UserUsageInfoTracker.h"
#include "depth/DepthAnything.h"
#include "gallery/location/PhotoMetadataManager.h"
#include "gpu/ImageView.h"
#include "lens/LensEffectModel_DepthBlur.h"
#include "lens/LensSimulatorModel.h"
#include "onboarding/PermissionStates.h"
#include "simulation/simulator/TestImageManager.h"
#include "onboarding/StartView.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Navigator.h"
#include "ui/util/ViewAlpha.h"

#include <memory>
#include <utility>

namespace kiplo {

namespace {

UserDefaults& defaults() { return UserDefaults::standard(); }

} // namespace

ScreenStartup::ScreenStartup(const CameraOutlets& outlets, Peers peers, OwnerGuard owner)
    : outlets_(outlets), peers_(peers), owner_(std::move(owner))
{
}

bool ScreenStartup::permissionTestPasses() { return PermissionStates::read().allGranted(); }

void ScreenStartup::viewDidLoad()
{
    // The status bar and the home indicator: the desktop window has neither.
    defaults().set(appFlowInitializedKey, Value(false));
    cancellables.push_back(NotificationCenter::defaultCenter().addObserver(
        StartView::didCompleteNotification, owner_.guard([this](const Notification&) { startViewDidComplete(); })));
    UserUsageInfoTracker::shared().logUsageInfo();
    // The gate on the first launch or with a permission missing.
    if (startViewNeeded()) {
        runOnMain(owner_, [this] { showStartView(); });
    } else {
        peers_.album.albumCreate();
        peers_.shutter.preparePortraitCapture();
    }
    registerCameraScreenDefaults();
    // Location use follows its setting from now on, whichever page writes it.
    locationTagging_.emplace();
    // The depth model loads early when the chosen lens needs it; loading starts only once.
    const bool depthLens =
        std::dynamic_pointer_cast<LensEffectModel_DepthBlur>(LensSimulatorModel::shared().selectedEffect.value()) != nullptr;
    MainQueue::asyncAfter(depthLens ? depthLensPreloadDelay : otherLensPreloadDelay,
                          [] { DepthAnythingV2Model::shared().depthAnything.loadModel(); });
    // Uncovered again: every screen the camera opens pauses it, and whichever closed last, the
    // camera resumes once.
    cancellables.push_back(NotificationCenter::defaultCenter().addObserver(
        Navigator::screenDidCloseNotification, owner_.guard([this](const Notification& closed) {
            if (const Value* remaining = find(closed.userInfo, Navigator::remainingKey); remaining && remaining->toInt() > 0)
                return;
            resumeAfterScreenClosed();
            if (std::exchange(settingsOpen_, false))
                runOnMainAfter(owner_, kUnblockDelay, [this] { peers_.session.setVolumeShutterBlock(false); });
        })));
    // What only later screens need is prepared once the camera's first picture is on the screen.
    if (gpu::ImageView* preview = outlets_.filterView) {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(preview, &gpu::ImageView::imageRendered, preview, [preview, once] {
            if (preview->displayedImage().isNull())
                return;
            QObject::disconnect(*once);
            TestImageManager::prefetchPhotos();
        });
    }
}

void ScreenStartup::viewDidAppear()
{
    if (!permissionTestPasses())
        return; // the onboarding gate is on its way or showing
    if (defaults().boolValue(appFlowInitializedKey))
        return;
    defaults().set(appFlowInitializedKey, Value(true));
    continueNormalAppFlow();
}

void ScreenStartup::continueNormalAppFlow()
{
    runOnMain(owner_, [this] {
        if (!defaults().boolValue(albumCreatedKey)) {
            peers_.album.albumCreate();
            // Once per installation, whether or not the album could be made.
            defaults().set(albumCreatedKey, Value(true));
        }
        finishWhatEarlierRunsLeft();
        peers_.shutter.preparePortraitCapture();
        if (!peers_.reset.resetting())
            peers_.reset.needCameraReset();
    });
}

void ScreenStartup::finishWhatEarlierRunsLeft()
{
    if (std::exchange(recoveryStarted_, true))
        return;
    // Each takes up only what this process may (the one holding the home).
    capture::PhotoLibraryWriter::shared().retryPending();
    CaptureProcessingQueue::shared().recoverPendingTasks();
    capture::InPlaceLane::shared().recoverPendingJobs();
    // Photos pressed but not yet on their road when the run ended: taken again from their moment.
    capture::StillCaptureController::retakeLeftShots();
}

void ScreenStartup::showStartView()
{
    Navigator* navigator = Navigator::main();
    if (!navigator) {
        log("⚠️ [ViewController] showStartView: no window to present the onboarding screen in");
        return;
    }
    // Full screen on black, without animation; "hasLaunchedBefore" is set once it is shown.
    presentStartView(*navigator);
}

void ScreenStartup::startViewDidComplete()
{
    if (permissionTestPasses())
        continueNormalAppFlow();
}

void ScreenStartup::resumeAfterScreenClosed()
{
    peers_.shutter.endProcessing();
    setAlpha(outlets_.filterView, 1);
    restartCameraIfStopped();
}

void ScreenStartup::restartCameraIfStopped()
{
    if (!peers_.session.camera())
        return;
    // With location tagging off the camera asks for no position at all.
    if (camera_settings::locationTagging())
        PhotoMetadataManager::shared().requestSingleLocationUpdate();
    peers_.reset.resetWhenStopped();
}

void ScreenStartup::openSettings()
{
    if (!live_camera::exists())
        return;
    if (const auto camera = peers_.session.camera())
        camera->stop();
    peers_.session.setVolumeShutterBlock(true);
    // The settings' close resumes the camera and lets the volume keys go a second later.
    if (peers_.presenters.settings && peers_.presenters.settings()) {
        settingsOpen_ = true;
        return;
    }
    log("⚠️ [ViewController] openSettings: the screen could not be opened; the camera resumes");
    restartCameraIfStopped();
    peers_.session.setVolumeShutterBlock(false);
}

} // namespace kiplo
