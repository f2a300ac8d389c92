// How the camera screen comes up: the first-run decision, the normal flow and its guards, the
// depth-model preload, the resume after another screen closes, the device orientation and the
// settings button.
#include "camera/ViewController.h"

#include "camera/layout/PreviewControls.h"
#include "camera/screen/ScreenControls.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "camera/shutter/PortraitEditorSave.h"
#include "camera/shutter/ProductAlbum.h"
#include "camera/shutter/Shutter.h"
#include "capture/PortraitCapture.h"
#include "capture/StillCaptureController.h"
#include "capture/screens/SavePreview.h"
#include "core/settings/CameraSettings.h"
#include "depth/DepthAnything.h"
#include "effectview/controls/Kiplo_EditMenuView.h"
#include "effectview/video/KiploRND_VideoEditor.h"
#include "gpu/ImageView.h"
#include "media/library/PhotoLibrary.h"
#include "onboarding/StartView.h"
#include "platform/MotionProvider.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "camera/layout/GridView.h"
#include "camera/startup/ScreenStartup.h"
#include "settings/screen/KiploSettingsView.h"
#include "ui/controls/BundleImage.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PaintedWindow.h"
#include "ScreenTestSupport.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraScreenTest;
namespace PS = kiplo::PermissionStatus;

namespace {

class ScreenStartupTest : public CameraScreenTest {
protected:
    // The portrait capture objects the screen has held so far, each counted once.
    int portraitsMade()
    {
        // The address of the object held at the moment of the call is remembered if it is new.
        // Holding A, A again and then B counts 1, 1 and 2, and an empty pointer adds nothing. An
        // object made and replaced between two calls is not seen, so call this after each step
        // that matters.
        const void* held = screen().parts().shutter.portraitCapture.get();
        if (held && std::find(seen.begin(), seen.end(), held) == seen.end())
            seen.push_back(held);
        return int(seen.size());
    }
    // Addresses for comparison: they own nothing and are not dereferenced.
    std::vector<const void*> seen;
    // Resets are counted by their log line, so clearing the log starts the count again. Tests rely
    // on this to judge one step at a time.
    int resets() const { return count("🔄 [ViewController] resetCamera 호출됨!"); }
    // Null when a different screen, or none, is on top, so this answers both whether the gate
    // shows and which object it is.
    StartView* gate() { return qobject_cast<StartView*>(window().navigator().topScreen()); }
    // Counts titles instead of asking for one album by name, so an album created twice shows up as
    // 2.
    static int albumsTitledKiplo()
    {
        int n = 0;
        for (const auto& a : media::PhotoLibrary::shared().albums())
            n += a.title == "KIPLO";
        return n;
    }
    void settleAlbums()
    {
        // The library finishes first and the main queue runs second, because the answers to the
        // camera screen arrive there. In the other order they could still be waiting when the test
        // looks.
        media::PhotoLibrary::shared().waitUntilIdle();
        kiplo::testing::runMainQueue();
    }
    // On screen (a screen's Close is clicked where the window shows it), the camera running.
    void showWithRunningCamera()
    {
        show();
        kiplo::testing::runMainQueue();
        kiplo::testing::advance(0.1);
        // The camera is tested for null before the wait reads from it. A failure here ends just
        // this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(screen().videoCamera && kiplo::testing::pumpUntil([&] { return screen().videoCamera->isRunning(); }));
    }
    // After a screen over the stopped camera closed: every screen gone, the camera reset once and
    // running again, one location fix asked for with tagging and none without.
    void expectOneResume(bool tagging)
    {
        kiplo::testing::advance(0.1); // a reset camera starts a moment later
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen().videoCamera->isRunning(); }));
        // Runs whatever is still queued once the camera is back, so a second resume would be
        // counted below.
        kiplo::testing::runMainQueue();
        EXPECT_EQ(window().navigator().presentedCount(), 0);
        // Expects the caller to have cleared the log right before the close; an earlier reset
        // would otherwise be counted here.
        EXPECT_EQ(resets(), 1);
        EXPECT_EQ(count("📍 [requestSingleLocationUpdate] Requesting location update"), tagging ? 1 : 0);
    }

};

} // namespace

TEST_F(ScreenStartupTest, FirstLaunchWithoutPermissionsShowsTheGateAndWaitsForItsCompletion)
{
    // A missing key is what makes this a first launch.
    UserDefaults::standard().removeObject("hasLaunchedBefore");
    // The order is camera, microphone, photo library.
    kiplo::testing::setPermissionStates(PS::notDetermined, PS::notDetermined, PS::notDetermined);
    load();
    EXPECT_EQ(gate(), nullptr) << "queued on the main queue";
    // Compared with false, not negated: a key that was never written would fail here, so the
    // screen must have stored the false itself.
    EXPECT_TRUE(UserDefaults::standard().optionalBool("appFlowInitialized") == false);
    kiplo::testing::runMainQueue();
    ASSERT_NE(gate(), nullptr);
    // isVisibleTo tells whether the gate would show if the window did, so the test does not need
    // the window on the screen.
    EXPECT_TRUE(gate()->isVisibleTo(&window()));
    EXPECT_TRUE(UserDefaults::standard().boolValue("hasLaunchedBefore")) << "once the gate is shown";
    EXPECT_EQ(portraitsMade(), 0);

    // A completion while a permission is still missing changes nothing.
    kiplo::testing::setPermissionStates(PS::authorized, PS::denied, PS::authorized);
    NotificationCenter::defaultCenter().post(StartView::didCompleteNotification);
    // A whole second goes by before the checks, so a reset that was merely delayed would be
    // caught. One denied permission out of three is enough to hold the flow back.
    kiplo::testing::advance(1.0);
    EXPECT_EQ(resets(), 0);
    EXPECT_EQ(screen().videoCamera, nullptr);

    // Limited access to the photo library counts as granted.
    kiplo::testing::setPermissionStates(PS::authorized, PS::authorized, PS::limited);
    NotificationCenter::defaultCenter().post(StartView::didCompleteNotification);
    kiplo::testing::runMainQueue();
    EXPECT_EQ(resets(), 1);
    EXPECT_NE(screen().videoCamera, nullptr);
    EXPECT_EQ(portraitsMade(), 1);
    settleAlbums();
    EXPECT_EQ(albumsTitledKiplo(), 1);
    EXPECT_TRUE(UserDefaults::standard().boolValue("albumCreated"));
}

TEST_F(ScreenStartupTest, FirstLaunchWithEverythingGrantedRunsTheFlowFromBothStartsWithOneAlbum)
{
    UserDefaults::standard().removeObject("hasLaunchedBefore");
    load();
    // The flag is written during the load, before the queued part of the flow has run.
    EXPECT_TRUE(UserDefaults::standard().boolValue("appFlowInitialized")) << "the appearance started the flow";
    EXPECT_EQ(portraitsMade(), 0) << "not at load on a first launch";
    // Posted before the queue runs, so the flow started by the appearance and the one started by
    // this notification are both waiting together. Creating the album twice would be easiest in
    // that state.
    NotificationCenter::defaultCenter().post(StartView::didCompleteNotification);
    kiplo::testing::runMainQueue(); // the gate, the appearance's flow and the notification's flow
    EXPECT_NE(gate(), nullptr) << "the gate still shows";
    settleAlbums();
    EXPECT_EQ(albumsTitledKiplo(), 1);
    EXPECT_EQ(portraitsMade(), 1) << "the second run finds the object made by the first";
    EXPECT_EQ(resets(), 2) << "each run resets when no reset is running";

    // A run that finds a reset under way leaves it alone.
    screen().parts().session.isResettingCamera = true;
    // The reset flag was set by hand, so this run finds a reset that does not end by itself.
    screen().parts().startup.continueNormalAppFlow();
    kiplo::testing::runMainQueue();
    // The log was not cleared, so the 2 stands for the two earlier runs and a third line would
    // mean that this run asked for a reset too.
    EXPECT_EQ(count("needCameraReset"), 2);
    // Put back by hand, as no real reset is there to clear it.
    screen().parts().session.isResettingCamera = false;
}

TEST_F(ScreenStartupTest, LaterLaunchMakesAlbumAndPortraitObjectAtLoadAndRunsTheFlowOnce)
{
    load();
    EXPECT_EQ(portraitsMade(), 1) << "at load";
    EXPECT_EQ(resets(), 0) << "the flow is queued";
    settleAlbums();
    // The album reaches the screen through the library's answer, so it can be read only after
    // settleAlbums.
    ASSERT_TRUE(screen().parts().productAlbum.assetCollection);
    EXPECT_EQ(screen().parts().productAlbum.assetCollection->title, "KIPLO");
    EXPECT_TRUE(screen().parts().productAlbum.albumFound);
    EXPECT_EQ(gate(), nullptr);
    EXPECT_EQ(resets(), 1);
    // The screen appears again whenever something over it closes. That must not start the flow a
    // second time, so the counts below stay at 1.
    screen().viewDidAppear(); // a later appearance
    kiplo::testing::runMainQueue();
    EXPECT_EQ(resets(), 1);
    EXPECT_EQ(portraitsMade(), 1);
    EXPECT_EQ(albumsTitledKiplo(), 1);
}

TEST_F(ScreenStartupTest, LaterLaunchWithAPermissionMissingShowsTheGateAgain)
{
    struct Case {
        int camera, microphone, photo;
        bool gate;
    };
    // Authorized and limited let the camera start; restricted, denied and not determined bring the
    // gate back. Each failing row has a single permission missing, so one is shown to be enough.
    const Case cases[] = {
        {PS::authorized, PS::authorized, PS::authorized, false}, {PS::authorized, PS::authorized, PS::limited, false},
        {PS::authorized, PS::authorized, PS::restricted, true},   {PS::denied, PS::authorized, PS::authorized, true},
        {PS::authorized, PS::notDetermined, PS::authorized, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.camera) + " " + std::to_string(c.microphone) + " " + std::to_string(c.photo));
        kiplo::testing::setPermissionStates(c.camera, c.microphone, c.photo);
        // Each row gets its own window and screen instead of the fixture's, so no state from the
        // row before can decide the result.
        MainWindow window;
        auto* vc = new ViewController;
        window.setRootScreen(vc);
        // The two life-cycle steps are called by hand and in this order, as this screen does not
        // go through the fixture's load().
        vc->viewDidLoad();
        vc->viewDidAppear();
        kiplo::testing::runMainQueue();
        EXPECT_EQ(qobject_cast<StartView*>(window.navigator().topScreen()) != nullptr, c.gate);
        EXPECT_EQ(vc->videoCamera != nullptr, !c.gate) << "the camera starts only with everything granted";
    }
}

// A lens index as stored in the settings, with the seconds after the load at which the depth model
// must begin to load.
struct PreloadCase {
    std::int64_t lens;
    double delay;
};

class DepthPreload : public ScreenStartupTest, public ::testing::WithParamInterface<PreloadCase> {};

TEST_P(DepthPreload, TheDepthModelLoadsEarlyForTheDepthLensAndOnlyOnce)
{
    UserDefaults::standard().set("lensEffectIndex", Value(GetParam().lens));
    // Atomic because the factory may run on another thread than the one reading the count.
    std::atomic<int> loads{0};
    // Stands in for the real model: it counts the attempt and fails, so no model file is needed to
    // see when loading starts.
    DepthAnything::shared().setModelFactory([&loads]() -> Expected<std::shared_ptr<DepthAnythingV2SmallF16>, std::string> {
        ++loads;
        return unexpected(std::string("no model in this test"));
    });
    // The lens setting is already written at this point, since the delay is chosen from it during
    // the load.
    screen().viewDidLoad();
    screen().viewDidLoad(); // a second load does nothing
    // Stops a hundredth before the delay and then steps onto it. For lens 3 that is 0.49 and then
    // 0.5 seconds, for the others 4.99 and then 5.0.
    kiplo::testing::advance(GetParam().delay - 0.01);
    EXPECT_EQ(DepthAnything::shared().modelLoadingState(), DepthAnything::ModelLoadingState::notLoaded);
    kiplo::testing::advance(0.01);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return loads > 0; }));
    // Ten more seconds reach past both delays. A second timer from the repeated viewDidLoad, a
    // late load at 5 seconds for lens 3 or a retry after the failure would raise the count above
    // 1.
    kiplo::testing::advance(10);
    kiplo::testing::pumpEvents();
    EXPECT_EQ(loads, 1);
}

// Lens 3 is the depth-blur ("Focus") lens.
INSTANTIATE_TEST_SUITE_P(Lenses, DepthPreload,
                         ::testing::Values(PreloadCase{3, 0.5}, PreloadCase{0, 5.0}, PreloadCase{7, 5.0}),
                         [](const auto& info) { return "lens" + std::to_string(info.param.lens); });

TEST_F(ScreenStartupTest, ResumingRestartsAStoppedCameraAndOnlyClearsThePauseOfARunningOne)
{
    ASSERT_TRUE(loadWithRunningCamera());
    camera_settings::locationTaggingSetting() = true;

    // Running: the pause and the preview's alpha come back, nothing is rebuilt.
    const auto running = screen().videoCamera;
    screen().parts().shutter.isPreviewEffectPaused = true;
    setAlpha(screen().filterView, 0);
    log.clear();
    closeAScreenOverTheCamera();
    EXPECT_FALSE(screen().parts().shutter.isPreviewEffectPaused);
    EXPECT_EQ(alpha(screen().filterView), 1.0);
    // The same camera object as before the close, so it was kept and not replaced.
    EXPECT_EQ(screen().videoCamera, running);
    EXPECT_EQ(resets(), 0);
    EXPECT_EQ(count("📍 [requestSingleLocationUpdate] Requesting location update"), 1);

    // Stopped (a screen paused the camera): whichever screen closed resets it, once.
    for (const char* name : {"KiploEditView_Photo", "GalleryView", "AiEdit_NavigateView", "PortraitViewController"}) {
        SCOPED_TRACE(name);
        screen().parts().session.pauseCamera();
        // The pause takes effect later. Closing a screen before the camera has stopped would take
        // the path for a running camera, and no reset would follow.
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !screen().videoCamera->isRunning(); }));
        log.clear();
        closeAScreenOverTheCamera(name);
        EXPECT_EQ(resets(), 1);
        EXPECT_EQ(count("📍 [requestSingleLocationUpdate] Requesting location update"), 1);
        kiplo::testing::advance(0.1);
        // The next round pauses the camera again, so it has to be running before the loop goes on.
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen().videoCamera->isRunning(); }));
    }

    // A screen closing over another one leaves the camera covered: nothing resumes yet.
    screen().parts().session.pauseCamera();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !screen().videoCamera->isRunning(); }));
    // A plain widget is enough as the lower screen, because what counts is that something still
    // covers the camera.
    auto* below = new QWidget;
    window().navigator().present(below, "GalleryView");
    log.clear();
    closeAScreenOverTheCamera();
    EXPECT_EQ(resets(), 0);
    EXPECT_EQ(count("📍 [requestSingleLocationUpdate] Requesting location update"), 0);
    window().navigator().dismiss(below);
    // Checked with no wait: the reset begins within the dismissal itself, though the camera starts
    // a moment later.
    EXPECT_EQ(resets(), 1) << "the last one closing resumes";
    kiplo::testing::advance(0.1);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen().videoCamera->isRunning(); }));

    // Location tagging off: no position is asked for.
    camera_settings::locationTaggingSetting() = false;
    log.clear();
    // Called directly, without a screen closing, to look at the tagging setting alone.
    screen().parts().startup.resumeAfterScreenClosed();
    EXPECT_EQ(count("📍 [requestSingleLocationUpdate] Requesting location update"), 0);
    screen().videoCamera->stop();
}

// The save preview closes through the navigator like every other screen over the camera: the
// camera resumes once, with one location fix while tagging is on and none while it is off.
TEST_F(ScreenStartupTest, TheSavePreviewsCloseResumesTheCameraOnceAndAsksForAFixOnlyWithTagging)
{
    ASSERT_NO_FATAL_FAILURE(showWithRunningCamera());
    // Both rounds use one screen, so the second also shows that the first left the camera in a
    // state that can be paused and resumed again.
    for (const bool tagging : {true, false}) {
        SCOPED_TRACE(tagging ? "tagging on" : "tagging off");
        camera_settings::locationTaggingSetting() = tagging;
        QImage shot(QSize(64, 48), QImage::Format_RGB32);
        shot.fill(qRgb(200, 40, 40));
        ASSERT_TRUE(screen().parts().shutter.stillCapture().openSavePreview(std::nullopt, gpu::PlatformImage(shot), {}));
        auto* preview = qobject_cast<SavePreview*>(window().navigator().topScreen());
        ASSERT_NE(preview, nullptr);
        // The volume keys would otherwise act as a shutter behind the preview.
        EXPECT_TRUE(screen().parts().session.volumeShutterBlock);
        // The preview's pause has stopped the camera, and the preview has faded in.
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !screen().videoCamera->isRunning() && alpha(preview) == 1; }));
        // Cleared after the pause has settled, so the log holds just what the close causes.
        log.clear();
        QAbstractButton* close = preview->closeButton();
        // The click goes to the window at the button's position, so anything lying over the button
        // would catch it and the test would fail.
        kiplo::testing::click(&window(), close->mapTo(&window(), close->rect().center()));
        // The close is not finished when the click returns, so the unblocked volume keys are
        // waited for as the sign that it went through.
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !screen().parts().session.volumeShutterBlock; }));
        ASSERT_NO_FATAL_FAILURE(expectOneResume(tagging));
    }
    screen().videoCamera->stop();
}

// The older video editor the camera screen hosts closes through the navigator too: its answer
// to the camera only frees the volume keys a second later, and the closing event resumes the
// camera once, with one location fix while tagging is on and none while it is off.
TEST_F(ScreenStartupTest, TheVideoEditorsCloseResumesTheCameraOnceAndAsksForAFixOnlyWithTagging)
{
    ASSERT_NO_FATAL_FAILURE(showWithRunningCamera());
    for (const bool tagging : {true, false}) {
        SCOPED_TRACE(tagging ? "tagging on" : "tagging off");
        camera_settings::locationTaggingSetting() = tagging;
        // The camera paused under the editor, its volume keys blocked.
        screen().parts().session.pauseCamera();
        // Set by hand because the editor is presented directly here, without the camera screen's
        // own steps before it.
        screen().parts().session.volumeShutterBlock = true;
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !screen().videoCamera->isRunning(); }));
        // The test creates no such movie; the editor's menu and its close button are what is
        // needed here.
        KiploRND_VideoEditor* editor = KiploRND_VideoEditor::present(&screen(), QUrl::fromLocalFile(kiplo::testing::homeDir() + "/none.mov"));
        ASSERT_NE(editor, nullptr);
        // The camera screen has to be the delegate, since the volume keys are freed through the
        // answer it gets.
        ASSERT_EQ(editor->delegate, &screen());
        // The menu and its cell may appear after the editor does, so each is tested before the
        // next is used. Cell 7 is the close button.
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return editor->menu() && editor->menu()->cell(7) && editor->menu()->cell(7)->isVisible(); }));
        log.clear();
        Kiplo_EditMenuView_Cell* close = editor->menu()->cell(7);
        kiplo::testing::click(close, close->rect().center());
        ASSERT_NO_FATAL_FAILURE(expectOneResume(tagging));
        // The helper above moved the clock by just 0.1 seconds, which is less than the delay, so
        // the keys are still blocked.
        EXPECT_TRUE(screen().parts().session.volumeShutterBlock) << "until a second after the close";
        // Together with the 0.1 seconds already gone this reaches past the end of the delay.
        kiplo::testing::advance(ScreenControls::kVolumeShutterDelay);
        EXPECT_FALSE(screen().parts().session.volumeShutterBlock);
    }
    screen().videoCamera->stop();
}

TEST_F(ScreenStartupTest, ResumingWithoutACameraOnlyClearsThePauseAndHidesTheProcessingOverlay)
{
    // Keeps the completion instead of calling it, so the test decides when the overlay has gone
    // and can look at the state before and after.
    struct Overlay : ProcessingOverlay {
        int hides = 0;
        std::function<void()> completion;
        void hide(std::function<void()> c) override
        {
            ++hides;
            completion = std::move(c);
        }
    };
    // The main queue is deliberately not run after the load. The flow that would make the camera
    // is still waiting, so the resume finds none.
    load();
    camera_settings::locationTaggingSetting() = true;
    // The test holds its own reference because the completion empties the screen's field. Without
    // it the overlay, and the function stored in it, could be destroyed while that function runs.
    auto overlay = std::make_shared<Overlay>();
    screen().parts().shutter.processingMotionView = overlay;
    screen().parts().shutter.shutterEnable = false;
    screen().parts().shutter.isPreviewEffectPaused = true;
    screen().parts().startup.resumeAfterScreenClosed();
    EXPECT_EQ(overlay->hides, 1);
    EXPECT_FALSE(screen().parts().shutter.isPreviewEffectPaused);
    EXPECT_EQ(count("📍 [requestSingleLocationUpdate] Requesting location update"), 0) << "no camera, no position";
    EXPECT_EQ(resets(), 0);
    // The shutter opens after the fade, not at its start, so that no press is taken while the
    // overlay is still in front.
    EXPECT_FALSE(screen().parts().shutter.shutterEnable) << "until the overlay has gone";
    // Plays the end of the fade: the field is emptied and the shutter opened within this call.
    overlay->completion();
    EXPECT_EQ(screen().parts().shutter.processingMotionView, nullptr);
    EXPECT_TRUE(screen().parts().shutter.shutterEnable);
}

TEST_F(ScreenStartupTest, OrientationChangesReachTheVideoOrientationOnlyForTheFourUprightOnes)
{
    struct Case {
        int device;
        int camera;
    };
    // The order of the rows matters, because a device value outside 1 to 4 leaves the camera
    // orientation of the row before. So 5 keeps the 1, while 6 and 0 keep the 2. Moving a row
    // changes what the next one must expect.
    const Case cases[] = {{4, 4}, {1, 1}, {5, 1}, {2, 2}, {6, 2}, {0, 2}, {3, 3}};
    for (const auto& c : cases) {
        screen().parts().session.orientationChanged(c.device);
        EXPECT_EQ(screen().parts().session.deviceOrientation, c.device);
        EXPECT_EQ(screen().parts().session.cameraOrientation, c.camera) << c.device;
    }
    MotionProvider::shared().setDeviceOrientation(DeviceOrientation::portraitUpsideDown);
    // This path takes the value from the motion provider instead of an argument; upside down
    // arrives as 2.
    screen().deviceDidRotate();
    EXPECT_EQ(screen().parts().session.deviceOrientation, 2);
}

TEST_F(ScreenStartupTest, TheSettingsButtonStopsTheCameraAndTheSettingsCloseRestartsIt)
{
    show();
    kiplo::testing::runMainQueue();
    kiplo::testing::advance(0.1);
    ASSERT_TRUE(screen().videoCamera);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen().videoCamera->isRunning(); }));

    // The button below the shutter.
    QWidget* button = screen().outlets().menuBtn;
    ASSERT_TRUE(button && button->isVisibleTo(&window()));
    kiplo::testing::click(&window(), button->mapTo(&window(), button->rect().center()));
    // Checked without a wait, so the button has to stop the camera before its click returns.
    EXPECT_FALSE(screen().videoCamera->isRunning());
    EXPECT_TRUE(screen().parts().session.volumeShutterBlock);
    KiploSettingsViewHostController* settings = KiploSettingsViewHostController::presented();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(window().navigator().topScreen(), settings);
    // Lets the fade-in finish, so the close button is clicked on a settings screen that is fully
    // shown.
    kiplo::testing::advance(KiploSettingsViewHostController::kFadeSeconds);

    log.clear();
    QAbstractButton* close = settings->rootView()->closeButton();
    kiplo::testing::click(&window(), close->mapTo(&window(), close->rect().center()));
    EXPECT_EQ(window().navigator().presentedCount(), 0);
    EXPECT_EQ(resets(), 1) << "the stopped camera is reset";
    kiplo::testing::advance(0.1);
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return screen().videoCamera->isRunning(); }));
    // With the 0.1 seconds above this ends 0.1 before the delay is over: for one second, 0.1 + 0.8
    // = 0.9, still blocked. The next 0.1 reaches it and frees the keys.
    kiplo::testing::advance(ScreenStartup::kUnblockDelay - 0.2);
    EXPECT_TRUE(screen().parts().session.volumeShutterBlock) << "the volume keys stay blocked for a second";
    kiplo::testing::advance(0.1);
    EXPECT_FALSE(screen().parts().session.volumeShutterBlock);
    screen().videoCamera->stop();
}

TEST_F(ScreenStartupTest, EachPartFollowsTheSettingItUsesOnlyOnceTheScreenHasLoaded)
{
    UserDefaults::standard().set("key_screenSize", Value(std::int64_t(2)));
    UserDefaults::standard().set("key_option_outputMode", Value(std::int64_t(1)));
    // A second is more than the delay of any reset checked in this test, so a follower that was
    // already active would have acted.
    kiplo::testing::advance(1);
    EXPECT_EQ(screen().parts().previewControls.screenSize, 0) << "not loaded: nothing follows";
    EXPECT_EQ(resets(), 0);

    ASSERT_TRUE(loadWithRunningCamera());
    log.clear();
    // The ratio and the grid at once, in the writer's turn.
    UserDefaults::standard().set("key_screenSize", Value(std::int64_t(1)));
    // Read straight after the write: on the main thread the follower runs before set() returns.
    EXPECT_EQ(screen().parts().previewControls.screenSize, 1);
    EXPECT_EQ(screen().outlets().ratioLabel->text(), "16:9");
    // The weak pointer becomes null when the old grid is destroyed, which proves a replacement
    // even though the same field holds a grid again.
    const QPointer<GridView> before = screen().parts().previewControls.gridView;
    UserDefaults::standard().set("key_gridLayout", Value(true));
    EXPECT_TRUE(before.isNull()) << "a new grid";
    EXPECT_TRUE(screen().outlets().gridViewWrapper->isVisibleTo(&screen()));
    UserDefaults::standard().set("key_gridLayout", Value(false));
    EXPECT_FALSE(screen().outlets().gridViewWrapper->isVisibleTo(&screen()));
    // Ratio and grid change the screen alone; the camera is not touched.
    EXPECT_EQ(resets(), 0);

    // Focus: the flag at once, a reset half a second later; each change its own reset.
    UserDefaults::standard().set("key_autoFocus", Value(false));
    EXPECT_FALSE(screen().parts().screenControls.autoFocus);
    // The second change comes 0.2 seconds after the first, while the first reset is still waiting.
    // The resets are due at 0.5 and 0.7.
    kiplo::testing::advance(0.2);
    UserDefaults::standard().set("key_autoFocus", Value(true));
    EXPECT_TRUE(screen().parts().screenControls.autoFocus);
    // The clock stands at 0.49 here, at 0.51 after the next step and at 0.71 after the last, which
    // gives 0, 1 and 2 resets. If a new change replaced the waiting one, the count would still be
    // 0 at 0.51.
    kiplo::testing::advance(0.29);
    EXPECT_EQ(resets(), 0);
    kiplo::testing::advance(0.02);
    EXPECT_EQ(resets(), 1);
    kiplo::testing::advance(0.2);
    EXPECT_EQ(resets(), 2);

    // The photo format: a reset half a second later, the same format again included.
    log.clear();
    UserDefaults::standard().set("key_option_outputMode", Value(std::int64_t(0)));
    kiplo::testing::advance(0.49);
    EXPECT_EQ(resets(), 0);
    kiplo::testing::advance(0.02);
    EXPECT_EQ(resets(), 1);
    // Writing the value that is already stored still counts as a change, so the reset follows the
    // write and not a comparison.
    UserDefaults::standard().set("key_option_outputMode", Value(std::int64_t(0)));
    kiplo::testing::advance(0.51);
    EXPECT_EQ(resets(), 2);

    // Written off the main thread: followed on the main queue.
    std::thread([] { UserDefaults::standard().set("key_screenSize", Value(std::int64_t(3))); }).join();
    // The thread has been joined, so the value is already stored. The screen still shows the old
    // ratio because its follower waits on the main queue.
    EXPECT_EQ(screen().parts().previewControls.screenSize, 1);
    kiplo::testing::runMainQueue();
    EXPECT_EQ(screen().parts().previewControls.screenSize, 3);
    kiplo::testing::advance(0.2);
    screen().videoCamera->stop();
}

TEST_F(ScreenStartupTest, ThePortraitEditorReadsTheScreenItOpensOverWhileItLives)
{
    load();
    // Plays the camera screen whose life the portrait camera watches, so the screen can go away
    // while the real parts stay.
    auto owner = std::make_unique<QObject>();
    CameraParts parts = screen().parts();
    ScreenPortraitCamera camera(owner.get(), parts.session, parts.previewControls, parts.shutter.stillCapture());
    parts.previewControls.screenSize = 2;
    parts.session.orientationChanged(3);
    EXPECT_EQ(camera.screenSize(), 2);
    EXPECT_EQ(camera.deviceOrientation(), 3);

    // Gone: as without a screen, the save failing at once.
    owner.reset();
    // The parts are still alive and hold 2 and 3, so the 0 and 1 show that the owner's life
    // decides the answer and not the parts.
    EXPECT_EQ(camera.screenSize(), 0);
    EXPECT_EQ(camera.deviceOrientation(), 1);
    std::optional<PortraitSaveOutcome> outcome;
    // The outcome is read right after the call with no queue run between, so the failure has to be
    // reported before the call returns.
    camera.saveEditedPortrait(gpu::Image(), 1, [&](PortraitSaveOutcome o) { outcome = o; });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, PortraitSaveOutcome::Kind::failed);
    EXPECT_EQ(outcome->reason, "No camera screen to save the photo through");
}

TEST_F(ScreenStartupTest, SettingsThatCannotBePresentedResumeTheCameraAtOnce)
{
    // A presenter that returns null plays the failed opening. It is replaced before the button is
    // clicked.
    screen().parts().presenters.settings = [] { return nullptr; };
    show();
    kiplo::testing::runMainQueue();
    kiplo::testing::advance(0.1);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return screen().videoCamera && screen().videoCamera->isRunning(); }));

    log.clear();
    screen().outlets().menuBtn->click();
    // No settings screen will close later to free the volume keys, so this has to be done within
    // the click.
    EXPECT_FALSE(screen().parts().session.volumeShutterBlock);
    EXPECT_EQ(count("⚠️ [ViewController] openSettings: the screen could not be opened; the camera resumes"), 1);
    // The button stops the camera before it tries to open the settings, so getting it back takes a
    // reset and not just the end of a pause.
    EXPECT_EQ(resets(), 1);
    kiplo::testing::advance(0.1);
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return screen().videoCamera->isRunning(); }));
    screen().videoCamera->stop();
}
