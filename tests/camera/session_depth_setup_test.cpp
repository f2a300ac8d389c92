// Depth mode's set-up as the camera reset runs it: the depth and face outputs and the
// synchroniser over video, sound, depth and metadata delivering on the depth queue; a camera
// without depth keeps its plain frames; no wrapper or no video output starts nothing.
#include "camera/ViewController.h"

#include "camera/session/CameraReset.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureOutputs.h"

#include <gtest/gtest.h>

#include "ScreenTestSupport.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraEnv;

namespace {

// Adds one step to the shared screen fixture: entering depth mode by hand. The first test skips it
// and calls the set-up directly; the last one sets its own values with depth mode off.
class DepthSetUpTest : public kiplo::camera::testing::CameraSessionTest {
protected:
    // Depth mode on the camera of `type` at `position`, then a reset.
    void resetInDepthMode(media::DeviceType type, media::DevicePosition position)
    {
        // The three values go in before needCameraReset(), which builds the camera from them; set
        // afterwards they would miss the reset the test looks at.
        screen().parts().session.enableDepthMap = true;
        // Front is -1 and everything else 0, so the front test below resets with -1 and the back
        // test with 0.
        screen().parts().session.cameraDeviceIndex = position == media::DevicePosition::front ? -1 : 0;
        screen().parts().session.selectedDeviceType = {type};
        screen().needCameraReset();
    }
};

} // namespace

TEST_F(DepthSetUpTest, WithoutAWrapperOrItsVideoOutputNothingStarts)
{
    // The screen has no videoCamera at this point, so the call stops at the first check and leaves
    // all three outputs unset.
    screen().parts().cameraReset.setDepthDataDelegate_new();
    EXPECT_EQ(count("setDepthDataDelegate_new"), 1);
    EXPECT_EQ(count("Error: videoCamera is nil"), 1);
    EXPECT_FALSE(screen().parts().session.depthDataOutput || screen().parts().session.metadataOutput || screen().parts().session.outputSynchronizer);

    // This wrapper has a camera, but enableVideoDataOutput() is not called on it, so its
    // videoDataOutput is still null and the second call gets one check further.
    auto camera = std::make_shared<MidasCamera>(media::SessionPreset::photo, media::DevicePosition::back);
    ASSERT_TRUE(camera->configureDevice(media::DevicePosition::back, {}));
    screen().videoCamera = camera;
    screen().parts().cameraReset.setDepthDataDelegate_new();
    EXPECT_EQ(count("Error: videoDataOutput is nil"), 1);
    // One second is ten times the plain start's delay of 0.1, so a start queued by mistake would
    // come due here and show during the 300 ms of polling.
    kiplo::testing::advance(1);
    EXPECT_FALSE(kiplo::testing::pumpUntil([&] { return camera->isRunning(); }, std::chrono::milliseconds(300)));
}

TEST_F(DepthSetUpTest, TheFrontDepthCameraDeliversVideoSoundDepthAndFacesThroughOneSynchroniser)
{
    CameraEnv cameras("front,back,depth");
    resetInDepthMode(media::DeviceType::trueDepth, media::DevicePosition::front);
    const auto camera = screen().videoCamera;
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->videoDevice()->deviceType(), media::DeviceType::trueDepth);
    EXPECT_TRUE(camera->videoConnection()->isVideoMirrored());
    EXPECT_EQ(screen().parts().session.cameraPosition, 2);
    EXPECT_EQ(count("Output Synchronizer 구성 완료"), 1);

    const auto synchronizer = screen().parts().session.outputSynchronizer;
    ASSERT_TRUE(synchronizer);
    // shared_ptr compares by address, so this asks for the very outputs held by the wrapper and
    // the session state, in this order.
    const std::vector<std::shared_ptr<media::CaptureOutput>> order{camera->videoDataOutput, camera->audioDataOutput,
                                                                    screen().parts().session.depthDataOutput, screen().parts().session.metadataOutput};
    EXPECT_EQ(synchronizer->dataOutputs(), order) << "video, sound, depth, metadata";
    ASSERT_TRUE(screen().parts().session.depthDataOutput->connection(media::MediaType::depthData));
    EXPECT_TRUE(screen().parts().session.depthDataOutput->connection(media::MediaType::depthData)->isEnabled());
    EXPECT_EQ(screen().parts().session.metadataOutput->metadataObjectTypes(), std::vector<media::MetadataObjectType>{media::MetadataObjectType::face});

    // Started by the set-up itself, without the plain start's delay; its collections reach the
    // preview.
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return camera->isRunning(); }));
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return synchronizer->deliveredCount() > 2; }));
    // The preview is emptied first: an image seen afterwards must have arrived after this line and
    // cannot be one left from the start.
    screen().filterView->setImage({});
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return !previewImage().isEmpty(); }));
    EXPECT_EQ(camera->videoDataOutput->deliveredFrameCount(), 0u) << "frames come only through the synchroniser";
}

TEST_F(DepthSetUpTest, ACameraWithoutDepthRunsWithItsPlainFrames)
{
    CameraEnv cameras("front,back");
    resetInDepthMode(media::DeviceType::wideAngle, media::DevicePosition::back);
    const auto camera = screen().videoCamera;
    ASSERT_TRUE(camera);
    // Depth mode is on, but the depth output cannot join this session. No synchroniser is built
    // then, and the video output goes on delivering by itself.
    EXPECT_EQ(count("Could not add depth data output to the session"), 1);
    EXPECT_EQ(count("Output Synchronizer 구성 완료"), 0);
    EXPECT_FALSE(screen().parts().session.outputSynchronizer);
    const auto outputs = camera->captureSession->outputs();
    EXPECT_EQ(std::count(outputs.begin(), outputs.end(), screen().parts().session.depthDataOutput), 0);
    EXPECT_FALSE(camera->captureSession->isConfiguring()) << "the configuration is committed";
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return camera->videoDataOutput->deliveredFrameCount() > 0; }));
    screen().filterView->setImage({});
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return !previewImage().isEmpty(); }));
}

TEST_F(DepthSetUpTest, OutsideDepthModeTheSessionStartsATenthOfASecondLaterWithoutASynchroniser)
{
    CameraEnv cameras("front,back,depth");
    screen().parts().session.enableDepthMap = false;
    // Choosing the dual wide camera, which can deliver depth, does not bring in the depth set-up
    // by itself; the switch above decides.
    screen().parts().session.selectedDeviceType = {media::DeviceType::dualWide};
    screen().needCameraReset();
    EXPECT_EQ(count("setDepthDataDelegate_new"), 0);
    EXPECT_FALSE(screen().parts().session.outputSynchronizer);
    // The test clock has not moved yet, so the start is still waiting; advancing by 0.1 releases
    // it, and since it then finishes in the background the last check polls.
    EXPECT_FALSE(screen().videoCamera->isRunning());
    kiplo::testing::advance(0.1);
    EXPECT_TRUE(kiplo::testing::pumpUntil([&] { return screen().videoCamera->isRunning(); }));
}
