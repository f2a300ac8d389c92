// The application delegate: launch sequence, life-cycle steps and the persistent container.
#include "camera/ViewController.h"
#include "camera/recording/LongPressRecording.h"
#include "camera/session/MidasCamera.h"
#include "core/location/LocationUpdateManager.h"
#include "media/capture/CaptureSession.h"
#include "platform/AudioSession.h"
#include "platform/Configuration.h"
#include "platform/Dispatch.h"
#include "platform/LocationProvider.h"
#include "platform/MainQueue.h"
#include "platform/Permissions.h"
#include "platform/Sdk.h"
#include "platform/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "shell/store/PersistentContainer.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "TestSupport.h"

using namespace kiplo;

namespace {

// Drives the application delegate through launch, opened links, background, foreground, activation
// and termination, and judges each step by its traces: recorded service and audio calls, captured
// log lines, and the state of the camera screen. Delayed work runs on a manual scheduler, so a
// test decides when a task falls due, while the capture session's start is waited for by pumping.
// Much of the state sits in shared objects such as the audio session, permissions and settings, so
// tests that loop over cases reset or overwrite what the previous case left.
constexpr const char* kToken = "Q7x2Lm9Pz4Rk8Wv1Tn6Yb3Hc5Jd0Fg2S";

class AppDelegateTest : public ::testing::Test {
protected:
    // Declared first, so the synthetic camera is chosen before the delegate and any screen are
    // constructed.
    kiplo::testing::ScopedEnv camera_{"KIPLO_CAMERA", "synthetic"};
    void SetUp() override { scheduler_ = kiplo::testing::useManualScheduler(); }
    void TearDown() override
    {
        // The screen goes while the scheduler and the log capture still exist; left to member
        // destruction it would outlive the log, which is declared after it.
        screen_.reset();
        // Variables set by a test body are out of scope by now, so the reload keeps their values
        // from reaching the next test.
        Configuration::reload();
    }

    std::vector<std::string> lines() const { return log_.lines(); }
    bool logged(const std::string& line) const
    {
        // lines() returns a new vector on each call, so one copy is kept for both iterators. The
        // whole line has to match; loggedContaining is the one for parts.
        const auto l = lines();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    bool loggedContaining(const std::string& part) const { return log_.contains(part); }
    void clearLines() { log_.clear(); }

    // A camera screen published as the shared instance (as its load does).
    ViewController& makeScreen()
    {
        // A second call destroys the earlier screen here, so references to it must not be used
        // afterwards.
        screen_ = std::make_unique<ViewController>();
        // Published after the assignment, when the destruction of an earlier screen is already
        // over.
        ViewController::setInstance(screen_.get());
        return *screen_;
    }
    // A wrapper over a session of the synthetic back camera.
    static std::shared_ptr<MidasCamera> makeCamera()
    {
        auto camera = std::make_shared<MidasCamera>(media::SessionPreset::photo, media::DevicePosition::back);
        EXPECT_TRUE(camera->configureDevice(media::DevicePosition::back, {}));
        return camera;
    }

    AppDelegate delegate_;
    std::shared_ptr<ManualScheduler> scheduler_;
    std::unique_ptr<ViewController> screen_;
    kiplo::testing::LogCapture log_;
};

} // namespace

TEST_F(AppDelegateTest, LaunchConfiguresTheServicesAndTheAudioSessionInOrder)
{
    // The variables must be set before the reload below, which is what makes the configuration
    // take them up.
    const kiplo::testing::ScopedEnv token("KIPLO_ADVERTISINGEVENTS_ACCESSTOKEN", kToken),
        appId("KIPLO_ADVERTISINGEVENTS_APPID", "1234567890"),
        serviceAppId("KIPLO_ADVERTISINGEVENTS_SERVICEAPPID", "1234567890123456789");
    Configuration::reload();
    AudioSession::shared().setOutputVolumeForTesting(0.5f);

    EXPECT_TRUE(delegate_.didFinishLaunching());
    // Runs what launch left due on the scheduler before the calls and the log are read.
    scheduler_->runPending();

    const auto calls = sdk::calls();
    // Only the first three calls and their order are fixed; later ones are allowed. The assertion
    // also guards the indexing below.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "AppPlatform.configure");
    EXPECT_EQ(calls[1], "SocialLogin.didFinishLaunching");
    EXPECT_EQ(calls[2], "AdvertisingEvents.initialize");
    EXPECT_TRUE(sdk::AdvertisingEvents::isInitialized());
    EXPECT_TRUE(logged("init volume : 0.5"));
    EXPECT_TRUE(loggedContaining("initialized successfully"));

    auto& audio = AudioSession::shared();
    EXPECT_EQ(audio.category(), AudioSession::Category::playAndRecord);
    EXPECT_EQ(audio.mode(), AudioSession::Mode::defaultMode);
    EXPECT_EQ(audio.categoryOptions(), 0x69u);
    EXPECT_TRUE(audio.isActive());
    EXPECT_TRUE(audio.allowsHapticsAndSystemSoundsDuringRecording());
    const auto audioCalls = audio.calls();
    // Exactly three operations: a repeated or additional call on the audio session fails here.
    ASSERT_EQ(audioCalls.size(), 3u);
    EXPECT_EQ(audioCalls[0].operation, "setCategory");
    EXPECT_EQ(audioCalls[1].operation, "setActive");
    EXPECT_EQ(audioCalls[1].options, 0u);
    EXPECT_EQ(audioCalls[2].operation, "setAllowHapticsAndSystemSoundsDuringRecording");

    // Each line is searched for the secret as a part, not just compared whole. The shorter app id
    // is a prefix of the longer service id, but printing it alone does not trip the second check.
    for (const auto& l : lines()) {
        EXPECT_EQ(l.find(kToken), std::string::npos) << "the access token is never printed";
        EXPECT_EQ(l.find("1234567890123456789"), std::string::npos);
    }
}

TEST_F(AppDelegateTest, LaunchWithoutAdvertisingConfigurationReportsTheFailureAndGoesOn)
{
    EXPECT_TRUE(delegate_.didFinishLaunching());
    scheduler_->runPending();
    EXPECT_FALSE(sdk::AdvertisingEvents::isInitialized());
    EXPECT_TRUE(loggedContaining("not configured"));
    // An active audio session shows that launch went on past the failed advertising step.
    EXPECT_TRUE(AudioSession::shared().isActive());
}

TEST_F(AppDelegateTest, AudioSessionFailureStopsTheConfigurationAndLaunchStillSucceeds)
{
    struct Case {
        const char* failing;
        size_t callsMade;
    };
    // The failing call is counted too: when setActive fails, setCategory and setActive have been
    // recorded, which makes 2, and the third operation is not tried.
    const Case cases[] = {
        {"setCategory", 1},
        {"setActive", 2},
        {"setAllowHapticsAndSystemSoundsDuringRecording", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        // Calls and planned failures belong to the shared session, so each case starts with a new
        // one, and the failure is planned on it before launch.
        AudioSession::resetShared();
        clearLines();
        AudioSession::shared().failOperationForTesting(c.failing, "boom");
        EXPECT_TRUE(delegate_.didFinishLaunching());
        EXPECT_EQ(AudioSession::shared().calls().size(), c.callsMade);
        int failures = 0;
        // rfind with position 0 tests for a prefix, and the comparison adds 0 or 1 to the count.
        for (const auto& l : lines())
            failures += l.rfind("AVAudioSession 설정 실패: ", 0) == 0;
        EXPECT_EQ(failures, 1);
        const auto l = lines();
        const auto volume = std::find_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind("init volume : ", 0) == 0; });
        const auto failure = std::find(l.begin(), l.end(), "AVAudioSession 설정 실패: boom");
        ASSERT_NE(failure, l.end());
        // If the volume line were missing, its iterator would be the end, which is not before the
        // failure, so that case fails as well.
        EXPECT_LT(volume, failure) << "the volume is printed before the session is configured";
    }
}

TEST_F(AppDelegateTest, OpenedUrlGoesToSocialLoginAndIsAlwaysAccepted)
{
    EXPECT_FALSE(sdk::SocialLogin::open("kiplo://x", std::nullopt, std::nullopt)) << "the stand-in declines";
    // Drops the direct call made above, so that only the delegate's two calls are compared.
    sdk::clearCalls();
    // Accepted even though the login service has just been seen to decline, so the result does not
    // come from its answer.
    EXPECT_TRUE(delegate_.openUrl("kiplo://login?code=1"));
    EXPECT_TRUE(delegate_.openUrl("https://example.org/x", QString("org.example.app"), std::nullopt));
    EXPECT_EQ(sdk::calls(), (std::vector<std::string>{"SocialLogin.open kiplo", "SocialLogin.open https"}));
}

TEST_F(AppDelegateTest, BackgroundMarksTheScreenEndsARecordingAndKeepsTheSessionRunning)
{
    // A recording under way, the shutter still held.
    struct Recorder : LiveRecorder {
        int ends = 0;
        bool recording = true;
        void recordVideo(const media::SampleBuffer&, double) override {}
        // Ending clears the flag, so the recorder stops reporting a recording, and the counter
        // would reveal a second call.
        void endVideoRecord() override
        {
            ++ends;
            recording = false;
        }
        bool isRecording() const override { return recording; }
    };
    struct Indicator : RecordingIndicator {
        int stops = 0;
        void blinkDot() override {}
        void stopTimer() override { ++stops; }
    };
    auto& vc = makeScreen();
    vc.videoCamera = makeCamera();
    vc.videoCamera->captureSession->startRunning();
    ASSERT_TRUE(vc.videoCamera->isRunning());
    auto recorder = std::make_shared<Recorder>();
    auto indicator = std::make_shared<Indicator>();
    vc.parts().longPressRecording.videoRecorder.set(recorder);
    vc.parts().longPressRecording.videoRecordView.set(indicator);
    // Set as if the finger were still down; going to the background has to clear it, since the
    // release may not arrive.
    vc.parts().longPressRecording.isShutterButtonLongPressed = true;

    delegate_.didEnterBackground();
    EXPECT_TRUE(logged("applicationDidEnterBackground"));
    EXPECT_FALSE(vc.volumeTouchEnable);
    EXPECT_TRUE(vc.isBackground);
    // The recording ends but the session goes on; stopping the session belongs to termination,
    // tested further down.
    EXPECT_TRUE(vc.videoCamera->isRunning());
    EXPECT_EQ(recorder->ends, 1);
    EXPECT_EQ(indicator->stops, 1);
    EXPECT_FALSE(vc.parts().longPressRecording.isShutterButtonLongPressed);
    vc.videoCamera->stop();
}

TEST_F(AppDelegateTest, LifeCycleStepsWithoutACameraScreenOnlyLog)
{
    // Without this the test could pass through the branch for an existing screen.
    ASSERT_EQ(ViewController::instance(), nullptr);
    delegate_.didEnterBackground();
    delegate_.willEnterForeground();
    delegate_.didBecomeActive();
    // Goes well beyond the one-second delay, so a task left by the foreground step would have run.
    scheduler_->advance(2.0);
    EXPECT_TRUE(logged("applicationDidEnterBackground"));
    EXPECT_TRUE(logged("applicationWillEnterForeground"));
    // That line is for a screen without a camera wrapper, which is a different case from having no
    // screen.
    EXPECT_FALSE(logged("ViewController.instance.videoCamera == nil"));
    EXPECT_TRUE(LocationUpdateManager::sharedExists()) << "made on every foreground step";
}

TEST_F(AppDelegateTest, VolumeKeysComeBackOneSecondAfterTheFirstOfTwoForegroundSteps)
{
    auto& vc = makeScreen();
    vc.isBackground = true;

    delegate_.willEnterForeground();
    EXPECT_FALSE(vc.volumeTouchEnable);
    EXPECT_FALSE(vc.isBackground);
    // The clock stands at 0.5 s for the second step, at 0.99 s with the keys still off, and at 1.0
    // s when the first task turns them on.
    scheduler_->advance(0.5);
    delegate_.willEnterForeground();
    EXPECT_FALSE(vc.volumeTouchEnable);
    scheduler_->advance(0.49);
    EXPECT_FALSE(vc.volumeTouchEnable);
    scheduler_->advance(0.01);
    EXPECT_TRUE(vc.volumeTouchEnable) << "1.0 s after the first step";
    // Turned off by hand so that the second task's effect can be seen at 1.5 s, one second after
    // its own step.
    vc.volumeTouchEnable = false;
    scheduler_->advance(0.5);
    EXPECT_TRUE(vc.volumeTouchEnable) << "the second task was not cancelled either";
    EXPECT_EQ(scheduler_->pendingCount(), 0u);
}

TEST_F(AppDelegateTest, ReEnableTaskSkipsAScreenThatIsGone)
{
    makeScreen();
    delegate_.willEnterForeground();
    // Destroyed while the re-enable task is still pending.
    screen_.reset();
    EXPECT_EQ(ViewController::instance(), nullptr);
    scheduler_->advance(1.0); // must not touch the destroyed screen
    EXPECT_EQ(scheduler_->pendingCount(), 0u);
}

TEST_F(AppDelegateTest, ForegroundStartsAnExistingWrapperAndNeverResets)
{
    auto& vc = makeScreen();
    const auto camera = makeCamera();
    vc.videoCamera = camera;
    ASSERT_FALSE(camera->isRunning());

    delegate_.willEnterForeground();
    // The session may come up only after the foreground step has returned, so the test pumps until
    // it runs.
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return camera->isRunning(); }));
    // The same pointer means the wrapper was kept and not replaced by a reset.
    EXPECT_EQ(vc.videoCamera, camera);
    EXPECT_FALSE(logged("resetCamera"));
    EXPECT_FALSE(logged("ViewController.instance.videoCamera == nil"));

    // Already running: starting again is a no-op.
    delegate_.willEnterForeground();
    EXPECT_EQ(vc.videoCamera, camera);
    EXPECT_TRUE(camera->isRunning());
    camera->stop();
}

TEST_F(AppDelegateTest, ForegroundWithoutWrapperResetsOnlyWithCameraAccess)
{
    struct Case {
        int status;
        bool resets;
    };
    const Case cases[] = {{PermissionStatus::notDetermined, false},
                          {PermissionStatus::restricted, false},
                          {PermissionStatus::denied, false},
                          {PermissionStatus::authorized, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        clearLines();
        // A new screen for each case, so that no wrapper or flag is carried over from the case
        // before.
        auto& vc = makeScreen();
        Permissions::shared().setStatusForTesting(PermissionKind::camera, c.status);

        delegate_.willEnterForeground();
        EXPECT_TRUE(logged("ViewController.instance.videoCamera == nil"));
        // The status is printed as its bare number.
        EXPECT_TRUE(logged("🎬 [AppDelegate] applicationWillEnterForeground - Camera 권한: " + std::to_string(c.status)));
        if (c.resets) {
            EXPECT_TRUE(logged("✅ [AppDelegate] 카메라 권한 있음 - needCameraReset() 호출"));
            ASSERT_NE(vc.videoCamera, nullptr);
            // logged compares whole lines, so the delegate's own message, which merely contains
            // this name, cannot satisfy the check.
            EXPECT_TRUE(logged("needCameraReset")) << "the camera's own reset (the bias back to 0, then the reset)";
            // Two waits are needed: the scheduler has to release the delayed start, then the
            // session has to come up.
            scheduler_->advance(0.1); // the reset starts the session 0.1 s later
            EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return vc.videoCamera->isRunning(); }));
            vc.videoCamera->stop();
        } else {
            EXPECT_TRUE(logged("⚠️ [AppDelegate] 카메라 권한 없음 - needCameraReset() 건너뛰기"));
            EXPECT_EQ(vc.videoCamera, nullptr);
            EXPECT_FALSE(logged("needCameraReset")) << "the screen is left alone";
        }
    }
}

TEST_F(AppDelegateTest, LocationUpdatesStartOnlyForABooleanTrueWithServicesOn)
{
    struct Case {
        const char* name;
        std::optional<Value> value;
        bool servicesEnabled;
        bool starts;
    };
    // Values that merely look true, the integer 1 and the text "true", must not start updates; the
    // stored value has to be a boolean.
    const Case cases[] = {
        {"absent", std::nullopt, true, false},
        {"false", Value(false), true, false},
        {"integer 1", Value(1), true, false},
        {"text true", Value("true"), true, false},
        {"true, services off", Value(true), false, false},
        {"true", Value(true), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A manager still updating from an earlier case would hide a wrong result, so each case
        // begins without one.
        LocationUpdateManager::resetShared();
        UserDefaults::standard().set("key_location", c.value);
        LocationProvider::shared().setServicesEnabledForTesting(c.servicesEnabled);
        delegate_.willEnterForeground();
        // Asked before shared() is used, so that the manager's existence can be credited to the
        // foreground step alone.
        ASSERT_TRUE(LocationUpdateManager::sharedExists());
        EXPECT_EQ(LocationUpdateManager::shared().locationManager.isUpdating(), c.starts);
    }
}

TEST_F(AppDelegateTest, ActiveStepStartsAttributionAndReportsCameraAccess)
{
    Permissions::shared().setStatusForTesting(PermissionKind::camera, PermissionStatus::denied);
    delegate_.didBecomeActive();
    EXPECT_EQ(sdk::Attribution::startCount(), 1);
    const auto l = lines();
    const auto active = std::find(l.begin(), l.end(), "applicationDidBecomeActive");
    ASSERT_NE(active, l.end());
    // Guards the read of the following line; the access report must come directly after the step's
    // own line.
    ASSERT_NE(active + 1, l.end());
    // The 2 at the end is the denied status set above.
    EXPECT_EQ(*(active + 1), "🎬 [AppDelegate] applicationDidBecomeActive - Camera 권한: 2");
}

TEST_F(AppDelegateTest, TerminateBeforeTheCameraScreenOnlyCreatesTheContainer)
{
    // The container is made on demand, so its presence is asked before persistentContainer() is
    // called, both here and after the step.
    ASSERT_FALSE(delegate_.hasPersistentContainer());
    delegate_.willTerminate();
    ASSERT_TRUE(delegate_.hasPersistentContainer());
    auto& container = delegate_.persistentContainer();
    EXPECT_TRUE(container.isLoaded());
    EXPECT_EQ(container.name(), "VAKU");
    EXPECT_TRUE(QFileInfo::exists(kiplo::testing::homeDir() + "/VAKU.sqlite"));
    EXPECT_FALSE(container.viewContext().hasChanges());
    EXPECT_FALSE(loggedContaining("Unresolved error"));
}

TEST_F(AppDelegateTest, TerminateStopsTheSessionAndMarksTheScreen)
{
    auto& vc = makeScreen();
    vc.videoCamera = makeCamera();
    vc.videoCamera->captureSession->startRunning();
    ASSERT_TRUE(vc.videoCamera->isRunning());
    // Makes sure there is an input to remove, without which the empty list below would prove
    // nothing.
    ASSERT_FALSE(vc.videoCamera->captureSession->inputs().empty());

    delegate_.willTerminate();
    EXPECT_FALSE(vc.volumeTouchEnable);
    EXPECT_TRUE(vc.isBackground);
    // Checked without pumping: the session must have stopped by the time willTerminate returns.
    EXPECT_FALSE(vc.videoCamera->isRunning());
    EXPECT_TRUE(vc.videoCamera->captureSession->inputs().empty());
    EXPECT_TRUE(delegate_.hasPersistentContainer());
}

TEST_F(AppDelegateTest, UnreadableStoreIsReportedAtTerminationAndLeftIntact)
{
    const QString path = kiplo::testing::homeDir() + "/VAKU.sqlite";
    {
        // The block closes the file before the delegate tries to open it as its store.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' lack the header of an SQLite database, so the store cannot be loaded.
        f.write(QByteArray(4096, 'x'));
    }
    delegate_.willTerminate();
    EXPECT_TRUE(loggedContaining("Unresolved error "));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing all the bytes shows that the failed load neither replaced nor rewrote the file.
    EXPECT_EQ(f.readAll(), QByteArray(4096, 'x'));
}
