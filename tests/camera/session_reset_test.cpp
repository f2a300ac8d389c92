// The camera reset as the screen runs it: the new wrapper on the chosen camera with the
// screen's connection, the start 0.1 s later and its frames in the preview; the guard against a
// reset inside a reset; a denied or missing camera; the pause.
#include "camera/ViewController.h"

#include "camera/session/MidasCamera.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureSession.h"

#include <gtest/gtest.h>

#include "ScreenTestSupport.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraEnv;
using kiplo::camera::testing::CameraScreenTest;
namespace PS = kiplo::PermissionStatus;

namespace {

class CameraResetTest : public CameraScreenTest {
protected:
    void SetUp() override
    {
        screen().viewDidLoad();
        screen().viewDidLayoutSubviews();
        kiplo::testing::runMainQueue();
    }
    void TearDown() override
    {
        if (screen().videoCamera)
            screen().videoCamera->stop();
    }
    int count(const std::string& line) const
    {
        const auto lines = log.lines();
        return int(std::count(lines.begin(), lines.end(), line));
    }
};

} // namespace

TEST_F(CameraResetTest, ANewWrapperOnTheChosenCameraStartsATenthOfASecondLaterAndFeedsThePreview)
{
    struct Case {
        int deviceIndex;
        media::DevicePosition position;
        bool mirrored;
    };
    for (const Case c : {Case{0, media::DevicePosition::back, false}, Case{-1, media::DevicePosition::front, true},
                         Case{2, media::DevicePosition::back, false}}) {
        SCOPED_TRACE(c.deviceIndex);
        screen().cameraDeviceIndex = c.deviceIndex;
        screen().cameraPreset = media::SessionPreset::hd1280x720;
        screen().filterView->setImage({});
        const auto old = screen().videoCamera;
        screen().needCameraReset();
        const auto camera = screen().videoCamera;
        ASSERT_TRUE(camera);
        EXPECT_NE(camera, old);
        EXPECT_FALSE(screen().isResettingCamera);
        EXPECT_EQ(screen().cameraPreset, media::SessionPreset::photo);
        EXPECT_EQ(camera->cameraPosition, c.position);
        EXPECT_EQ(screen().cameraPosition, int(c.position));
        EXPECT_EQ(screen().cameraDevice, camera->videoDevice());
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

        kiplo::testing::advance(0.099);
        EXPECT_FALSE(camera->isRunning());
        kiplo::testing::advance(0.002);
        ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return camera->videoDataOutput->deliveredFrameCount() > 0; }));
        screen().filterView->setImage({});
        EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return !previewImage().isEmpty(); })) << "its frames reach the preview";
    }
}

TEST_F(CameraResetTest, AResetAskedForDuringAResetIsSkipped)
{
    screen().isResettingCamera = true;
    screen().resetCamera();
    EXPECT_EQ(count("⚠️ [ViewController] 카메라 재설정 이미 진행 중 - 스킵"), 1);
    EXPECT_EQ(screen().videoCamera, nullptr);
    screen().isResettingCamera = false;
    screen().resetCamera();
    screen().resetCamera();
    EXPECT_EQ(count("🔄 [ViewController] resetCamera 호출됨!"), 3);
    EXPECT_EQ(count("⚠️ [ViewController] 카메라 재설정 이미 진행 중 - 스킵"), 1) << "back to back both run";
}

TEST_F(CameraResetTest, WithoutCameraAccessNoSessionIsMadeAndThePreviewStaysBlack)
{
    for (const int status : {PS::denied, PS::notDetermined, PS::restricted}) {
        SCOPED_TRACE(status);
        log.clear();
        kiplo::testing::setPermissionStates(status, PS::authorized, PS::authorized);
        screen().needCameraReset();
        EXPECT_EQ(count("🎥 [ViewController] configureVideoConnection - Camera 권한 상태: " + std::to_string(status)), 1);
        EXPECT_EQ(count("⛔️ [ViewController] configureVideoConnection: 카메라 권한 없음 - 초기화 중단"), 1);
        EXPECT_EQ(screen().videoCamera, nullptr);
        EXPECT_FALSE(screen().isResettingCamera);
        kiplo::testing::advance(1);
        EXPECT_TRUE(previewImage().isEmpty());
    }
}

TEST(CameraResetWithoutCamera, AMissingCameraIsReportedAndTheWrapperKeptUnstarted)
{
    CameraEnv missing("front,back", "file:/nonexistent/kiplo-no-such-picture.jpg");
    kiplo::testing::useManualScheduler();
    kiplo::testing::grantAll();
    kiplo::testing::LogCapture log;
    ViewController screen;
    screen.resetCamera();
    const auto lines = log.lines();
    const auto error = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("⚠️ [ViewController] 카메라 설정 중 오류 발생: ", 0) == 0;
    });
    ASSERT_NE(error, lines.end());
    EXPECT_GT(error->size(), std::string("⚠️ [ViewController] 카메라 설정 중 오류 발생: ").size()) << "with the reason";
    ASSERT_TRUE(screen.videoCamera) << "kept, unstarted";
    kiplo::testing::advance(1);
    EXPECT_FALSE(screen.videoCamera->isRunning());
    EXPECT_FALSE(screen.isResettingCamera);
}

TEST_F(CameraResetTest, PausingClearsThePreviewAndStopsTheSessionOffTheMainThreadKeepingItsInputs)
{
    screen().pauseCamera(); // no wrapper: only the picture
    EXPECT_TRUE(screen().filterView->image().isEmpty());

    screen().needCameraReset();
    kiplo::testing::advance(0.1);
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return !previewImage().isEmpty(); }));
    const auto camera = screen().videoCamera;
    const auto inputs = camera->captureSession->inputs().size();
    screen().pauseCamera();
    EXPECT_TRUE(screen().filterView->image().isEmpty());
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return !camera->isRunning(); }));
    EXPECT_EQ(camera->captureSession->inputs().size(), inputs);
    EXPECT_EQ(screen().videoCamera, camera);
    screen().startCamera();
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return camera->isRunning(); })) << "a start resumes it";
}
