#include "camera/startup/ScreenStartup.h"

#include "camera/ViewController.h"
#include "camera/session/MidasCamera.h"
#include "camera/startup/CameraDefaults.h"
#include "capture/CaptureProcessingQueue.h"
#include "capture/InPlaceLane.h"
#include "capture/PhotoLibraryWriter.h"
#include "core/settings/CameraSettings.h"
#include "core/usage/UserUsageInfoTracker.h"
#include "depth/DepthAnything.h"
#include "gallery/location/PhotoMetadataManager.h"
#include "gpu/ImageView.h"
#include "lens/LensEffectModel_DepthBlur.h"
#include "lens/LensSimulatorModel.h"
#include "onboarding/PermissionStates.h"
#include "onboarding/StartView.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MotionProvider.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Navigator.h"
#include "ui/screens/PlaceholderScreen.h"
#include "ui/util/ViewAlpha.h"

#include <memory>
#include <utility>

namespace kiplo {

namespace {

// The notifications after which the camera screen resumes: the editors, gallery, depth editor,
// simulator and collage maker post the first, the AI edit hub the third; no screen posts the
// second.
constexpr const char* kResumeNotifications[] = {"KiploEditView_Photo_DidDisappear", "CameraCSPreviewUIView_DidDisappear",
                                                "AiEdit_NavigateView_DidDisappear"};

UserDefaults& defaults() { return UserDefaults::standard(); }

} // namespace

bool ScreenStartup::permissionTestPasses() { return PermissionStates::read().allGranted(); }

void ScreenStartup::viewDidLoad()
{
    ViewController& s = screen_;
    // 1. The status bar and the home indicator: the desktop window has neither.
    // 2.
    ViewController::setInstance(&s);
    // 3.
    defaults().set(appFlowInitializedKey, Value(false));
    // 4.
    s.cancellables.push_back(NotificationCenter::defaultCenter().addObserver(
        StartView::didCompleteNotification, s.owner().guard([&s](const Notification&) { s.startViewDidComplete(); })));
    // 5.
    UserUsageInfoTracker::shared().logUsageInfo();
    // 6.–7. The gate on the first launch or with a permission missing.
    if (startViewNeeded()) {
        runOnMain(s.owner(), [&s] { s.showStartView(); });
    } else {
        s.albumCreate();
        if (s.seams.makePortraitCapture)
            s.portraitCapture = s.seams.makePortraitCapture();
    }
    // 8.
    registerCameraScreenDefaults();
    // 9. The depth model loads early when the chosen lens needs it; loading starts only once.
    const bool depthLens =
        std::dynamic_pointer_cast<LensEffectModel_DepthBlur>(LensSimulatorModel::shared().selectedEffect.value()) != nullptr;
    MainQueue::asyncAfter(depthLens ? depthLensPreloadDelay : otherLensPreloadDelay,
                          [] { DepthAnythingV2Model::shared().depthAnything.loadModel(); });
    // 10.
    for (const char* name : kResumeNotifications)
        s.cancellables.push_back(NotificationCenter::defaultCenter().addObserver(
            name, s.owner().guard([&s](const Notification&) { s.resumeAfterScreenClosed(); })));
}

void ScreenStartup::viewDidAppear()
{
    if (!permissionTestPasses())
        return; // the onboarding gate is on its way or showing
    if (defaults().boolValue(appFlowInitializedKey))
        return;
    defaults().set(appFlowInitializedKey, Value(true));
    screen_.continueNormalAppFlow();
}

void ScreenStartup::continueNormalAppFlow()
{
    ViewController& s = screen_;
    runOnMain(s.owner(), [this, &s] {
        if (!defaults().boolValue(albumCreatedKey)) {
            s.albumCreate();
            // Once per installation, whether or not the album could be made.
            defaults().set(albumCreatedKey, Value(true));
        }
        finishWhatEarlierRunsLeft();
        if (!s.portraitCapture && s.seams.makePortraitCapture)
            s.portraitCapture = s.seams.makePortraitCapture();
        if (!s.isResettingCamera)
            s.needCameraReset();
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
        screen_.continueNormalAppFlow();
}

void ScreenStartup::resumeAfterScreenClosed()
{
    ViewController& s = screen_;
    // 1.
    if (const auto overlay = s.processingMotionView) {
        overlay->hide(s.owner().guard([&s] {
            s.processingMotionView.reset();
            s.shutterEnable = true;
        }));
    }
    // 2.
    s.isPreviewEffectPaused = false;
    setAlpha(s.filterView, 1);
    // 3.-5.
    restartCameraIfStopped();
}

void ScreenStartup::restartCameraIfStopped()
{
    ViewController& s = screen_;
    if (!s.videoCamera)
        return;
    // With location tagging off the camera asks for no position at all.
    if (camera_settings::locationTagging())
        PhotoMetadataManager::shared().requestSingleLocationUpdate();
    s.resetCameraWhenStopped();
}

void ScreenStartup::orientationChanged(int deviceOrientation)
{
    screen_.deviceOrientation = deviceOrientation;
    // Face up, face down and unknown leave the video orientation as it is.
    if (deviceOrientation >= 1 && deviceOrientation <= 4)
        screen_.cameraOrientation = deviceOrientation;
}

void ScreenStartup::deviceDidRotate()
{
    orientationChanged(int(MotionProvider::shared().deviceOrientation()));
}

void ScreenStartup::openSettings()
{
    ViewController* s = ViewController::instance();
    if (!s)
        return;
    if (s->videoCamera)
        s->videoCamera->stop();
    s->volumeShutterBlock = true;
    Navigator* navigator = Navigator::main();
    if (!navigator) {
        log("⚠️ [ViewController] openSettings: no window to present the settings in");
        return;
    }
    // The settings screen is not built yet: its stand-in does what it does on closing.
    PlaceholderScreen::present(*navigator, "KiploSettingsViewHostController", {}, s->owner().guard([s] {
        s->volumeShutterBlock = false;
        s->needCameraReset();
    }));
}

} // namespace kiplo
