#pragma once
// How the camera screen comes up and keeps its camera running while other screens open and
// close: the load steps (first-run decision, album, portrait object, defaults, depth-model
// preload, location tagging followed from its setting, the navigator's closings heard), the
// normal flow that creates the album, finishes what an earlier run left of its photos and starts
// the camera, the onboarding gate, the resume once the last screen over the camera has closed
// (whichever it was) and the settings button. Main thread.

#include "camera/PartInterfaces.h"
#include "core/location/LocationTagging.h"
#include "platform/Cancellable.h"
#include "platform/MainThreadHop.h"

#include <optional>
#include <vector>

namespace kiplo {

class ProductAlbum;
struct CameraOutlets;
namespace menu {
struct ScreenPresenters;
}

class ScreenStartup final : public ScreenResume {
public:
    static constexpr const char* appFlowInitializedKey = "appFlowInitialized";
    static constexpr const char* albumCreatedKey = "albumCreated";
    // The depth-model preload waits this long after the load: less when the depth lens is chosen.
    static constexpr double depthLensPreloadDelay = 0.5;
    static constexpr double otherLensPreloadDelay = 5.0;
    // The volume keys release the shutter again this long after the settings screen has closed.
    static constexpr double kUnblockDelay = 1.0;

    struct Peers {
        CameraAccess& session;
        ResetSteps& reset;
        ShutterControl& shutter;
        ProductAlbum& album;
        const menu::ScreenPresenters& presenters;
    };

    ScreenStartup(const CameraOutlets& outlets, Peers peers, OwnerGuard owner);

    // The subscriptions made at the load.
    std::vector<Cancellable> cancellables;

    // The camera is ready: camera and microphone authorised, photo library authorised or limited.
    static bool permissionTestPasses();

    // The load's steps after the screen has published itself as the live one.
    void viewDidLoad();
    void viewDidAppear();
    void continueNormalAppFlow();
    void showStartView();
    void startViewDidComplete();
    // ---- ScreenResume
    // Also run when the navigator's last screen over the camera leaves it.
    void resumeAfterScreenClosed() override;
    void restartCameraIfStopped() override;
    // The settings button: stops the camera, blocks the volume keys and presents the settings
    // screen; when it cannot be presented the camera resumes and the keys are let go at once.
    // Its closing resumes the camera and lets the keys go kUnblockDelay later.
    void openSettings();
    // After the album step of the normal flow, once: the library saves, queued captures and
    // in-place saves an earlier run left.
    void finishWhatEarlierRunsLeft();
    // finishWhatEarlierRunsLeft() has run: what is left on disk from now on is under way or left
    // for a later start.
    bool recoveryStarted() const { return recoveryStarted_; }

private:
    const CameraOutlets& outlets_;
    Peers peers_;
    OwnerGuard owner_;
    bool recoveryStarted_ = false;
    // The settings screen this part opened is up.
    bool settingsOpen_ = false;
    std::optional<LocationTagging> locationTagging_;
};

} // namespace kiplo
