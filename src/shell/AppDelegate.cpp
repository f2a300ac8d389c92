/*
 * Carries out the application's life-cycle steps: launch sets up the SDKs and the audio session,
 * and later steps set flags on the camera screen, end its recording or bring its camera back. The
 * screen is looked up through ViewController::instance() in each step that needs it and passed
 * over when there is none. The store container is made on demand by persistentContainer(), and
 * saveContext() goes through it, so termination creates the container if nothing has used it
 * before.
 */
#include "shell/AppDelegate.h"

#include "ai/clients/web/ServiceTask.h"
#include "camera/session/MidasCamera.h"
#include "core/location/LocationUpdateManager.h"
#include "core/settings/CameraSettings.h"
#include "platform/AudioSession.h"
#include "platform/Configuration.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/Permissions.h"
#include "platform/Sdk.h"
#include "camera/ViewController.h"
#include "shell/store/PersistentContainer.h"

namespace kiplo {

namespace {

// Store failures end here as a log line: neither persistentContainer() nor saveContext() passes
// them on to its caller.
void reportStoreError(const app::StoreError& e)
{
    log("Unresolved error " + e.description + ", " + e.userInfo);
}

std::string cameraStatusText() { return std::to_string(Permissions::shared().status(PermissionKind::camera)); }

} // namespace

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

bool AppDelegate::didFinishLaunching() { return didFinishLaunching({}); }

bool AppDelegate::didFinishLaunching(const std::map<std::string, std::string>& launchOptions)
{
    sdk::AppPlatform::configure();
    sdk::SocialLogin::didFinishLaunching(launchOptions);

    sdk::AdvertisingEvents::Config config;
    config.accessToken = Configuration::valueOr(advertisingTokenKey, "");
    config.appId = Configuration::valueOr(advertisingAppIdKey, "");
    config.serviceAppId = Configuration::valueOr(advertisingServiceAppIdKey, "");
    // The outcome is only logged. Launch goes on and returns true either way, and a failure that
    // brings no error text logs nothing.
    sdk::AdvertisingEvents::initialize(config, [](bool ok, std::optional<std::string> error) {
        if (ok)
            log("✅ [AppDelegate] Advertising-event SDK initialized successfully");
        else if (error)
            log(*error);
    });

    log("init volume : " + toText(AudioSession::shared().outputVolume()));
    configureAudioSession();
    return true;
}

void AppDelegate::configureAudioSession()
{
    auto& session = AudioSession::shared();
    // A throw from one call skips those after it, so a refused category also leaves the session
    // without the activation below. The exception stops here and launch continues.
    try {
        session.setCategory(AudioSession::Category::playAndRecord, AudioSession::Mode::defaultMode,
                            AudioSession::mixWithOthers | AudioSession::defaultToSpeaker
                                | AudioSession::allowBluetoothA2DP | AudioSession::allowAirPlay);
        session.setActive(true);
        session.setAllowHapticsAndSystemSoundsDuringRecording(true);
    } catch (const std::exception& e) {
        log(std::string("AVAudioSession 설정 실패: ") + e.what());
    }
}

bool AppDelegate::openUrl(const QString& url) { return openUrl(url, std::nullopt, std::nullopt); }

bool AppDelegate::openUrl(const QString& url, const std::optional<QString>& sourceApplication,
                          const std::optional<QString>& annotation)
{
    sdk::SocialLogin::open(url, sourceApplication, annotation);
    return true;
}

void AppDelegate::willResignActive() {}

void AppDelegate::didEnterBackground()
{
    log("applicationDidEnterBackground");
    if (auto* vc = ViewController::instance()) {
        // The flag stays false through the whole time in the background; willEnterForeground()
        // sets it back to true one second after the return.
        vc->volumeTouchEnable = false;
        vc->isBackground = true;
        vc->endRunningRecording();
    }
}

void AppDelegate::willEnterForeground()
{
    log("applicationWillEnterForeground");
    if (auto* vc = ViewController::instance()) {
        vc->volumeTouchEnable = false;
        // The screen is looked up again when the second is over instead of capturing vc, which may
        // have been destroyed by then.
        MainQueue::asyncAfter(1.0, [] {
            if (auto* current = ViewController::instance())
                current->volumeTouchEnable = true;
        });
        vc->isBackground = false;
        // An existing wrapper is simply started again. Without one, a reset has to build it, and
        // that is requested only when camera access is already granted.
        if (vc->videoCamera) {
            vc->videoCamera->start();
        } else {
            log("ViewController.instance.videoCamera == nil");
            const int status = Permissions::shared().status(PermissionKind::camera);
            log("🎬 [AppDelegate] applicationWillEnterForeground - Camera 권한: " + std::to_string(status));
            if (status == PermissionStatus::authorized) {
                log("✅ [AppDelegate] 카메라 권한 있음 - needCameraReset() 호출");
                vc->needCameraReset();
            } else {
                log("⚠️ [AppDelegate] 카메라 권한 없음 - needCameraReset() 건너뛰기");
            }
        }
    }

    // This part stands outside the screen check, so location updates resume even when no camera
    // screen exists. Both the user's tagging setting and the system's location services must be
    // on.
    auto& locationUpdates = LocationUpdateManager::shared();
    if (camera_settings::locationTagging() && LocationProvider::shared().locationServicesEnabled())
        locationUpdates.locationManager.startUpdatingLocation();
}

void AppDelegate::didBecomeActive()
{
    sdk::Attribution::start();
    log("applicationDidBecomeActive");
    log("🎬 [AppDelegate] applicationDidBecomeActive - Camera 권한: " + cameraStatusText());
}

void AppDelegate::willTerminate()
{
    // Requests to the image services end now rather than at their time-out.
    web::ServiceTask::cancelAll();
    if (auto* vc = ViewController::instance()) {
        vc->volumeTouchEnable = false;
        vc->isBackground = true;
        vc->endForQuit();
    }
    // Saving comes last, so changes that are in the context once the requests are cancelled and
    // the screen has ended its work are still written.
    saveContext();
}

app::PersistentContainer& AppDelegate::persistentContainer()
{
    // The container is stored before its stores load, so a failed load is not tried again: later
    // calls return the same container without a new attempt or report.
    if (!container_) {
        container_ = std::make_unique<app::PersistentContainer>(containerName, Paths::documents().toStdString());
        // A home that cannot be written was said once at the start: no store is loaded.
        if (!Paths::runningWithoutStores().isEmpty())
            return *container_;
        container_->loadPersistentStores([](const app::StoreError* error) {
            if (error)
                reportStoreError(*error);
        });
    }
    return *container_;
}

void AppDelegate::saveContext()
{
    auto& context = persistentContainer().viewContext();
    // An unchanged context returns here, which avoids a needless write.
    if (!context.hasChanges())
        return;
    app::StoreError error;
    if (!context.save(&error))
        reportStoreError(error);
}

} // namespace kiplo
