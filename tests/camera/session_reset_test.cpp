// The camera reset as the screen runs it: the new wrapper on the chosen camera with the
// screen's connection, the start 0.1 s later and its frames in the preview; the guard against a
// reset inside a reset; a denied or missing camera; the pause; the photo options and the zoom.
// The steps after the connection (screen operations, manual camera and its device observers, the
// stored camera mode) with the reset alone, given recording fakes of the parts it runs.
#include "camera/ViewController.h"

#include "camera/layout/CameraOutlets.h"
#include "camera/session/CameraReset.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureSession.h"
#include "media/capture/PhotoOutput.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include "ScreenTestSupport.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraEnv;
namespace PS = kiplo::PermissionStatus;

namespace {

class CameraResetTest : public kiplo::camera::testing::CameraSessionTest {};

// What the parts the camera reset runs were asked, in order.
struct Calls {
    // One list shared by the screen and mode fakes, so the order between their calls can be
    // compared. DeviceWatch calls and bias values go to lists of their own and do not appear here.
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<media::CaptureDevice>> changedDevices;
    std::vector<DeviceChange> changes;
    std::vector<double> biases;
};

// The grid and ratio setters are silent on purpose of the exact list comparison: a call to them
// leaves no entry in the log.
struct FakeScreenSteps final : ScreenSteps {
    explicit FakeScreenSteps(Calls& c) : c(c) {}
    int ratio() const override { return 0; }
    void setRatio(int) override {}
    void refreshScreenRatio() override { c.calls.push_back("refreshScreenRatio"); }
    void updateGrid() override {}
    void configureZoomSlider() override { c.calls.push_back("configureZoomSlider"); }
    // Logged twice: the name for its place among the other steps, the pointer so a test can tell
    // which camera was handed over and how often.
    void changeCameraDevice(const std::shared_ptr<media::CaptureDevice>& device) override
    {
        c.calls.push_back("changeCameraDevice");
        c.changedDevices.push_back(device);
    }
    Calls& c;
};

// Stands in for the camera modes but holds a real MenualCamera, so a test can read which device
// and session the reset gave it.
struct FakeModes final : ModeSteps {
    FakeModes(Calls& c, const CameraSession& session) : c(c), session(session) {}
    int mode() const override { return cameraMode; }
    void restoreCameraMode(int mode) override
    {
        c.calls.push_back("restoreCameraMode " + std::to_string(mode));
        cameraMode = mode;
        // Compared at the moment of the call. After the reset has returned, both pointers would be
        // equal whichever had been set first, so the order could no longer be seen.
        manualCameraSetBeforeMode = menual.videoDevice == session.cameraDevice;
    }
    void touch_cameraMode() override { c.calls.push_back("touch_cameraMode"); }
    MenualCamera& manualCamera() override { return menual; }
    double longExposureSeconds() const override { return 1; }
    bool longExposureRunning() const override { return false; }
    void setLongExposureRunning(bool) override {}
    void installShakeDetectionView() override {}
    void removeShakeDetectionView() override {}
    Calls& c;
    const CameraSession& session;
    int cameraMode = 0;
    MenualCamera menual;
    // Written on each restore and otherwise left as it was, so it is meaningful only after a reset
    // that did restore a mode.
    bool manualCameraSetBeforeMode = false;
};

struct FakeWatch final : DeviceWatch {
    explicit FakeWatch(Calls& c) : c(c) {}
    void observeValue(const DeviceChange& change) override { c.changes.push_back(change); }
    void selectBiasValue(double value) override { c.biases.push_back(value); }
    Calls& c;
};

// The camera reset alone: a session of its own (no views) and recording fakes of the preview
// controls, the camera modes and the manual controls; no frame path.
struct ResetAlone {
    Calls c;
    CameraOutlets outlets;
    CameraSession session{outlets};
    FakeScreenSteps screenSteps{c};
    FakeModes modes{c, session};
    FakeWatch watch{c};
    Lifetime life;
    CameraReset reset{session, outlets, {screenSteps, modes, watch}, OwnerGuard(life)};
    // The body runs while the members still exist. It ends the lifetime given to the reset's
    // OwnerGuard, stops the camera if one was made, and only then waits for the video queue, so
    // work still queued there is done before the members go.
    ~ResetAlone()
    {
        life.end();
        if (session.videoCamera)
            session.videoCamera->stop();
        session.videoQueue.waitIdle();
    }
};

} // namespace

TEST_F(CameraResetTest, ANewWrapperOnTheChosenCameraStartsATenthOfASecondLaterAndFeedsThePreview)
{
    // Indexes 0 and 2 both end on the back camera and -1 on the front one, the only case whose
    // connection is mirrored.
    struct Case {
        int deviceIndex;
        media::DevicePosition position;
        bool mirrored;
    };
    for (const Case c : {Case{0, media::DevicePosition::back, false}, Case{-1, media::DevicePosition::front, true},
                         Case{2, media::DevicePosition::back, false}}) {
        SCOPED_TRACE(c.deviceIndex);
        screen().parts().session.cameraDeviceIndex = c.deviceIndex;
        // A preset other than photo, so the check for photo below shows that the reset wrote it.
        screen().parts().session.cameraPreset = media::SessionPreset::hd1280x720;
        screen().filterView->setImage({});
        // Held across the reset so the replaced wrapper can still be asked whether it runs. There
        // may be none in the first round, hence the test for null further down.
        const auto old = screen().videoCamera;
        screen().needCameraReset();
        const auto camera = screen().videoCamera;
        ASSERT_TRUE(camera);
        EXPECT_NE(camera, old);
        EXPECT_FALSE(screen().parts().session.isResettingCamera);
        EXPECT_EQ(screen().parts().session.cameraPreset, media::SessionPreset::photo);
        EXPECT_EQ(camera->cameraPosition, c.position);
        EXPECT_EQ(screen().parts().session.cameraPosition, int(c.position));
        EXPECT_EQ(screen().parts().session.cameraDevice, camera->videoDevice());
        EXPECT_EQ(camera->videoDevice()->position(), c.position);
        const auto connection = camera->videoConnection();
        ASSERT_TRUE(connection);
        EXPECT_EQ(connection->videoOrientation(), media::VideoOrientation::landscapeRight);
        EXPECT_EQ(connection->preferredVideoStabilizationMode(), media::VideoStabilizationMode::standard);
        EXPECT_EQ(connection->isVideoMirrored(), c.mirrored);
        EXPECT_TRUE(camera->audioDataOutput) << "sound on the main queue";
        if (old) {
            EXPECT_FALSE(old->isRunning()) << "the old session is stopped first, also one still starting";
        }

        // The two steps bracket the delay: at 0.099 s the session must not run yet, at 0.101 s the
        // 0.1 s start has come due. Frames then arrive in their own time, so the test polls for
        // them.
        kiplo::testing::advance(0.099);
        EXPECT_FALSE(camera->isRunning());
        kiplo::testing::advance(0.002);
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return camera->videoDataOutput->deliveredFrameCount() > 0; }));
        // Cleared once more after the first delivered frame, so the check below passes only on a
        // picture set after this line.
        screen().filterView->setImage({});
        EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return !previewImage().isEmpty(); })) << "its frames reach the preview";
    }
}

TEST_F(CameraResetTest, AResetAskedForDuringAResetIsSkipped)
{
    // Set by hand, because a reset clears the flag before it returns and a caller therefore never
    // finds it set between two calls.
    screen().parts().session.isResettingCamera = true;
    screen().parts().cameraReset.resetCamera();
    EXPECT_EQ(count("⚠️ [ViewController] 카메라 재설정 이미 진행 중 - 스킵"), 1);
    EXPECT_EQ(screen().videoCamera, nullptr);
    screen().parts().session.isResettingCamera = false;
    screen().parts().cameraReset.resetCamera();
    screen().parts().cameraReset.resetCamera();
    // The skipped call counts too: one skipped and two that ran make 3. The line is thus logged
    // before the guard is tested.
    EXPECT_EQ(count("🔄 [ViewController] resetCamera 호출됨!"), 3);
    EXPECT_EQ(count("⚠️ [ViewController] 카메라 재설정 이미 진행 중 - 스킵"), 1) << "back to back both run";
}

TEST_F(CameraResetTest, WithoutCameraAccessNoSessionIsMadeAndThePreviewStaysBlack)
{
    for (const int status : {PS::denied, PS::notDetermined, PS::restricted}) {
        SCOPED_TRACE(status);
        // Each round expects its lines exactly once, so those of the round before have to go.
        log.clear();
        // Only the first state, the camera's, varies. The other two stay authorized so that they
        // cannot be the cause of the refusal.
        kiplo::testing::setPermissionStates(status, PS::authorized, PS::authorized);
        screen().needCameraReset();
        EXPECT_EQ(count("🎥 [ViewController] configureVideoConnection - Camera 권한 상태: " + std::to_string(status)), 1);
        EXPECT_EQ(count("⛔️ [ViewController] configureVideoConnection: 카메라 권한 없음 - 초기화 중단"), 1);
        EXPECT_EQ(count("Failed to obtain camera device."), 1) << "the manual camera finds none";
        EXPECT_EQ(screen().videoCamera, nullptr);
        // Giving up early must still clear the flag, or later resets would be skipped, including
        // those of the next rounds.
        EXPECT_FALSE(screen().parts().session.isResettingCamera);
        // Well past the 0.1 s start delay, so a start scheduled in spite of the refusal would have
        // had its turn.
        kiplo::testing::advance(1);
        EXPECT_TRUE(previewImage().isEmpty());
    }
}

// Does without the fixture and sets up scheduler, permissions, log and screen itself, with the
// camera environment in place before the screen is built. Unlike a denied camera, a missing one
// leaves a wrapper behind.
TEST(CameraResetWithoutCamera, AMissingCameraIsReportedAndTheWrapperKeptUnstarted)
{
    // A movie played as the camera that is gone: the layer refuses it.
    CameraEnv missing("front,back", "file:/nonexistent/kiplo-no-such-movie.mov");
    kiplo::testing::useManualScheduler();
    kiplo::testing::grantAll();
    kiplo::testing::LogCapture log;
    ViewController screen;
    screen.parts().cameraReset.resetCamera();
    const auto lines = log.lines();
    const auto error = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        // rfind with position 0 looks only at the start of the line, so this is a starts-with
        // test. The size check below then asks for text after the prefix without fixing its
        // wording.
        return l.rfind("⚠️ [ViewController] 카메라 설정 중 오류 발생: ", 0) == 0;
    });
    ASSERT_NE(error, lines.end());
    EXPECT_GT(error->size(), std::string("⚠️ [ViewController] 카메라 설정 중 오류 발생: ").size()) << "with the reason";
    ASSERT_TRUE(screen.videoCamera) << "kept, unstarted";
    kiplo::testing::advance(1);
    EXPECT_FALSE(screen.videoCamera->isRunning());
    EXPECT_FALSE(screen.parts().session.isResettingCamera);
}

TEST_F(CameraResetTest, PausingClearsThePreviewAndStopsTheSessionOffTheMainThreadKeepingItsInputs)
{
    screen().parts().session.pauseCamera(); // no wrapper: only the picture
    EXPECT_TRUE(screen().filterView->image().isEmpty());

    screen().needCameraReset();
    // Exactly the start delay is enough for the session to be due. The picture comes later and is
    // polled for.
    kiplo::testing::advance(0.1);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !previewImage().isEmpty(); }));
    const auto camera = screen().videoCamera;
    const auto inputs = camera->captureSession->inputs().size();
    screen().parts().session.pauseCamera();
    // Checked without pumping: the picture is gone as soon as pauseCamera returns, while the stop
    // finishes later and is polled for on the next line.
    EXPECT_TRUE(screen().filterView->image().isEmpty());
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return !camera->isRunning(); }));
    EXPECT_EQ(camera->captureSession->inputs().size(), inputs);
    // The pause keeps the wrapper and its inputs, so startCamera can run the same session again
    // without a reset.
    EXPECT_EQ(screen().videoCamera, camera);
    screen().parts().session.startCamera();
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return camera->isRunning(); })) << "a start resumes it";
}

TEST_F(CameraResetTest, TheScreenStepsFollowTheConnectionAndTheStoredModeIsReadAsAnObject)
{
    ResetAlone alone;
    std::vector<std::string>& calls = alone.c.calls;
    struct Case {
        const char* name;
        std::optional<Value> stored;
        int modeAfter;     // cameraMode starts at 2
        bool modeRestored; // restored with it
    };
    // The stored value counts only if it is a whole number that fits an int, so 1.0 restores mode
    // 1 while 2.5, text and a Boolean are ignored. The last row is 1099511627776, whose low 32
    // bits are all zero: a plain cast would wrongly restore mode 0.
    const Case cases[] = {
        {"absent", std::nullopt, 2, false},
        {"an integer", Value(0), 0, true},
        {"long exposure", Value(2), 2, true},
        {"a whole double", Value(1.0), 1, true},
        {"a fraction", Value(2.5), 2, false},
        {"text", Value("0"), 2, false},
        {"a Boolean", Value(true), 2, false},
        {"beyond an int", Value(std::int64_t(1) << 40), 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        alone.c.biases.clear();
        // Back to 2 in each round, so an ignored value shows as an unchanged 2. A stored 2 gives
        // the same number, and there only the restoreCameraMode entry in the list tells that it
        // was read.
        alone.modes.cameraMode = 2;
        UserDefaults::standard().set("cameraModeKey", c.stored);
        alone.reset.needCameraReset();
        std::vector<std::string> expected{"refreshScreenRatio", "configureZoomSlider"};
        if (c.modeRestored)
            expected.push_back("restoreCameraMode " + std::to_string(c.modeAfter));
        // The clock is not advanced in this test, so changeCameraDevice, which follows half a
        // second after a reset, is not in the list. Mode 2 also keeps touch_cameraMode out.
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(alone.modes.cameraMode, c.modeAfter);
        EXPECT_EQ(alone.c.biases, std::vector<double>{0.0}) << "the bias wheel back on 0 first";
        if (c.modeRestored) {
            EXPECT_TRUE(alone.modes.manualCameraSetBeforeMode) << "the manual camera has the new camera first";
        }
        EXPECT_FALSE(alone.session.isResettingCamera);
        ASSERT_TRUE(alone.session.videoCamera);
        EXPECT_EQ(alone.session.cameraDevice, alone.session.videoCamera->videoDevice());
    }
}

TEST_F(CameraResetTest, AResetInManualModePressesTheModeButtonOnce)
{
    ResetAlone alone;
    std::vector<std::string>& calls = alone.c.calls;
    // With no stored mode the reset restores nothing, so the mode set in the loop is the one it
    // works with.
    UserDefaults::standard().set("cameraModeKey", std::nullopt);
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        calls.clear();
        alone.modes.cameraMode = mode;
        alone.reset.needCameraReset();
        // Mode 1 is the manual mode. The fake only records the press and leaves cameraMode alone,
        // so a second press in the same reset would show up as a count of 2.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "touch_cameraMode"), mode == 1 ? 1 : 0);
        EXPECT_EQ(calls.front(), mode == 1 ? "touch_cameraMode" : "refreshScreenRatio") << "before the screen ratio";
    }
}

TEST_F(CameraResetTest, PhotoOptionsFollowTheOutputModeAndDepthMode)
{
    CameraEnv cameras("front,back,depth");
    using QP = media::QualityPrioritization;
    // Written to the output before each row, so where a stored value is not usable, finding it
    // again means the priority was left alone.
    constexpr QP untouched = QP::speed;
    struct Case {
        const char* name;
        std::optional<Value> outputMode;
        bool depth;
        QP prioritisation;
    };
    // Outside depth mode the stored 0, 1 and 2 give quality, balanced and speed, and other values
    // change nothing. In depth mode the result is quality whatever is stored, as the rows with 1
    // and 5 show, and this holds on the camera without depth as well.
    const Case cases[] = {
        {"RAW", Value(0), false, QP::quality},
        {"photo", Value(1), false, QP::balanced},
        {"midsize", Value(2), false, QP::speed},
        {"midsize as a whole double", Value(2.0), false, QP::speed},
        {"5", Value(5), false, untouched},
        {"-1", Value(-1), false, untouched},
        {"text", Value("photo"), false, untouched},
        {"a fraction", Value(1.5), false, untouched},
        {"absent", std::nullopt, false, untouched},
        {"photo in depth mode", Value(1), true, QP::quality},
        {"5 in depth mode", Value(5), true, QP::quality},
    };
    // A camera with depth (the back dual-wide) and one without (the back wide).
    for (const auto type : {media::DeviceType::dualWide, media::DeviceType::wideAngle}) {
        const bool supported = type == media::DeviceType::dualWide;
        SCOPED_TRACE(supported ? "depth supported" : "no depth");
        screen().parts().session.selectedDeviceType = {type};
        screen().needCameraReset();
        ASSERT_TRUE(screen().videoCamera && screen().videoCamera->photoOutput);
        media::PhotoOutput& output = *screen().videoCamera->photoOutput;
        EXPECT_EQ(output.isDepthDataDeliverySupported(), supported);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            UserDefaults::standard().set("key_option_outputMode", c.outputMode);
            screen().parts().session.enableDepthMap = c.depth;
            // The options start out opposite to what is expected: high resolution off, and depth
            // and matte on where supported. The checks then show that configurePhotoOutput
            // switches the first on and, outside depth mode, the other two off.
            output.setHighResolutionCaptureEnabled(false);
            output.setMaxPhotoQualityPrioritization(untouched);
            if (supported) {
                output.setDepthDataDeliveryEnabled(true);
                output.setPortraitEffectsMatteDeliveryEnabled(true);
            }
            // Called directly, so the rows share one camera and output and need no reset between
            // them.
            screen().parts().cameraReset.configurePhotoOutput();
            EXPECT_TRUE(output.isHighResolutionCaptureEnabled());
            EXPECT_EQ(output.maxPhotoQualityPrioritization(), c.prioritisation);
            // Both conditions are needed: depth mode on the wide camera leaves depth and matte
            // off, as does the dual-wide camera outside depth mode.
            EXPECT_EQ(output.isDepthDataDeliveryEnabled(), c.depth && supported);
            EXPECT_EQ(output.isPortraitEffectsMatteDeliveryEnabled(), c.depth && supported);
        }
        // The session is shared by both camera types, so the next reset must not start in the
        // depth mode of the last row.
        screen().parts().session.enableDepthMap = false;
    }
}

TEST_F(CameraResetTest, TheManualCameraHasTheNewCameraAndOneObservationOfEachKindFollowsHalfASecondLater)
{
    ResetAlone alone;
    CameraSession& session = alone.session;
    std::vector<std::shared_ptr<media::CaptureDevice>>& changedDevices = alone.c.changedDevices;
    std::vector<DeviceChange>& changes = alone.c.changes;
    alone.reset.needCameraReset();
    const auto back = session.cameraDevice;
    ASSERT_TRUE(back);
    EXPECT_EQ(alone.modes.menual.videoDevice, back);
    EXPECT_EQ(alone.modes.menual.session, session.videoCamera->captureSession);
    // 0.49 s and then 0.51 s after the reset bracket the half second after which the device change
    // is announced.
    kiplo::testing::advance(0.49);
    EXPECT_TRUE(changedDevices.empty());
    kiplo::testing::advance(0.02);
    ASSERT_EQ(changedDevices.size(), 1u);
    EXPECT_EQ(changedDevices.front(), back);

    // Two more resets on the same camera: still one observation of each kind.
    for (int i = 0; i < 2; ++i) {
        alone.reset.needCameraReset();
        kiplo::testing::advance(0.5);
    }
    EXPECT_EQ(session.cameraDevice, back) << "the same camera each time";
    // One announcement from the first reset and one from each of the two repeats.
    EXPECT_EQ(changedDevices.size(), 3u);
    // The order matters: stop the frames, let changes already queued reach the main thread, then
    // clear. Otherwise metering from live frames could mix with the two changes counted below.
    session.videoCamera->stop(); // no metering from frames meanwhile
    kiplo::testing::runMainQueue();
    changes.clear();

    ASSERT_TRUE(back->lockForConfiguration());
    back->setExposureModeCustom(media::MediaTime(1, 100), 100);
    // White balance is left on automatic so that the metering applied below may write new gains,
    // while the custom exposure holds the exposure itself fixed.
    back->setWhiteBalanceMode(media::WhiteBalanceMode::continuousAutoWhiteBalance);
    back->unlockForConfiguration();
    const media::WhiteBalanceGains neutral{1.6f, 1.0f, 2.2f};
    back->applyMetering(8.0, neutral, -1);
    EXPECT_TRUE(changes.empty()) << "heard on the main thread";
    kiplo::testing::runMainQueue();
    // Three resets have observed this camera by now. Had their observations piled up, the two
    // kinds would have arrived three times each, 6 changes instead of 2.
    ASSERT_EQ(changes.size(), 2u) << "one offset change and one gains change, each handled once";
    const auto offset = std::find_if(changes.begin(), changes.end(),
                                     [](const DeviceChange& c) { return c.key == media::DeviceKey::exposureTargetOffset; });
    ASSERT_NE(offset, changes.end());
    EXPECT_FALSE(offset->newWhiteBalanceGains) << "observed without options";
    const auto gains = std::find_if(changes.begin(), changes.end(),
                                    [](const DeviceChange& c) { return c.key == media::DeviceKey::deviceWhiteBalanceGains; });
    ASSERT_NE(gains, changes.end());
    ASSERT_TRUE(gains->newWhiteBalanceGains) << "with the new value";
    EXPECT_EQ(*gains->newWhiteBalanceGains, back->deviceWhiteBalanceGains());

    // Another camera: the back camera is no longer heard.
    session.cameraDeviceIndex = -1;
    alone.reset.needCameraReset();
    kiplo::testing::advance(0.5);
    ASSERT_NE(session.cameraDevice, back);
    session.videoCamera->stop();
    kiplo::testing::runMainQueue();
    changes.clear();
    // The gains differ from the 1.6, 1.0, 2.2 applied before, so the silence comes from the ended
    // observation and not from values that stayed the same.
    back->applyMetering(1.0, {1.1f, 1.0f, 1.3f}, -1);
    kiplo::testing::runMainQueue();
    EXPECT_TRUE(changes.empty());
}

TEST_F(CameraResetTest, ZoomStaysBetweenOneAndTheFormatsMaximumCappedAtTen)
{
    CameraEnv cameras("front,back");
    const auto back = media::CaptureDevice::defaultDevice(media::DeviceType::wideAngle, media::MediaType::video,
                                                           media::DevicePosition::back);
    const auto front = media::CaptureDevice::defaultDevice(media::DeviceType::wideAngle, media::MediaType::video,
                                                            media::DevicePosition::front);
    // The expected zooms rest on these maxima: a request of 30 gives 10 on the back camera, the
    // lesser of 16 and 10, and 5 on the front one, the lesser of 5 and 10.
    ASSERT_EQ(back->activeFormat().videoMaxZoomFactor, 16);
    ASSERT_EQ(front->activeFormat().videoMaxZoomFactor, 5);
    struct Case {
        std::shared_ptr<media::CaptureDevice> device;
        float factor;
        float zoom;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The order of the rows counts. The NaN and infinity rows expect the 2.5 set on the back
    // camera just before them, which shows that such factors are ignored and not clamped to 10.
    for (const Case& c : {Case{back, 0.5f, 1}, Case{back, 30, 10}, Case{front, 30, 5}, Case{back, 2.5f, 2.5f},
                          Case{back, nan, 2.5f}, Case{back, std::numeric_limits<float>::infinity(), 2.5f}}) {
        SCOPED_TRACE(c.factor);
        screen().parts().session.cameraDevice = c.device;
        screen().parts().session.setZoomFactor(c.factor);
        EXPECT_FLOAT_EQ(c.device->videoZoomFactor(), c.zoom);
        // The configuration lock must be free again after each call, also when the factor was not
        // used.
        EXPECT_FALSE(c.device->isLockedForConfiguration());
    }

    // In the background, or with the lock refused: unchanged (the latter with its line).
    screen().parts().session.cameraDevice = back;
    screen().isBackground = true;
    // 4 lies within the back camera's range and would be applied in the foreground, so the
    // unchanged 2.5 is due to the background alone.
    screen().parts().session.setZoomFactor(4);
    EXPECT_FLOAT_EQ(back->videoZoomFactor(), 2.5f);
    screen().isBackground = false;
    // The lock is refused for this one call only. The foreground was restored first, so the
    // refusal is the one reason left for the zoom to stay.
    back->setConfigurationLockAvailable(false);
    screen().parts().session.setZoomFactor(4);
    back->setConfigurationLockAvailable(true);
    EXPECT_FLOAT_EQ(back->videoZoomFactor(), 2.5f);
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("⚠️ [ViewController] 줌 설정 실패: ", 0) == 0 && l.size() > std::string("⚠️ [ViewController] 줌 설정 실패: ").size();
    }));
    screen().parts().session.cameraDevice = nullptr;
    // There is no value to compare here; the call just has to return without touching a null
    // device.
    screen().parts().session.setZoomFactor(3); // no camera: nothing
}
