// The camera screen's state: its initial values, its shared instance, its tear-down and the
// request for a photo from the next frame.
#include "camera/ViewController.h"

#include "camera/session/MidasCamera.h"
#include "capture/CaptureScreenHooks.h"
#include "media/capture/CaptureOutputs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraScreenTest;

namespace {
using ScreenState = CameraScreenTest;
} // namespace

TEST_F(ScreenState, EveryFieldStartsWithItsOwnValue)
{
    const ViewController& s = screen();
    EXPECT_EQ(s.albumName, "KIPLO");
    EXPECT_EQ(s.currentIso, 100);
    EXPECT_EQ(s.cameraPosition, 1) << "back";
    EXPECT_EQ(s.cameraOrientation, 3) << "landscape right";
    EXPECT_EQ(s.cameraPreset, media::SessionPreset::photo);
    EXPECT_EQ(s.cameraDeviceIndex, 0);
    EXPECT_EQ(s.selectedDeviceType, std::vector<media::DeviceType>{media::DeviceType::wideAngle});
    EXPECT_TRUE(s.shutterEnable);
    EXPECT_EQ(s.timerTime, 0.0);
    EXPECT_EQ(s.screenSize, 0);
    EXPECT_EQ(s.deviceOrientation, 1);
    EXPECT_EQ(s.takenOrientation, 1);
    EXPECT_EQ(s.cameraMode, 0);
    EXPECT_EQ(s.currentShutterSpeed, 0.4);
    EXPECT_EQ(s.liveCaptuerTime, 1.0);
    EXPECT_EQ(s.lognExposureTime, 0.5);
    EXPECT_EQ(s.filterOpacity, 0.8f);
    EXPECT_EQ(s.effectOpacity, 0.8f);
    EXPECT_EQ(s.flashMode, 0);
    EXPECT_TRUE(s.faceEffectEnable);
    EXPECT_FALSE(s.dateEnable);
    EXPECT_TRUE(s.volumeTouchEnable);
    EXPECT_FALSE(s.volumeShutterBlock);
    EXPECT_FALSE(s.isBackground);
    EXPECT_FALSE(s.isResettingCamera || s.isPreviewEffectPaused || s.isShutterButtonLongPressed || s.liveCaptureStart ||
                 s.isRowMode || s.autoFocus || s.albumFound || s.layoutSubViewColled || s.enableDepthMap);
    EXPECT_FALSE(s.isPhotoTakeFrame.isSet());
    EXPECT_FALSE(s.videoCamera || s.cameraDevice || s.portraitCapture || s.assetCollection || s.processingMotionView);
    EXPECT_TRUE(s.cancellables.empty());
    EXPECT_EQ(ViewController::instance(), nullptr) << "published when the view loads";
}

TEST_F(ScreenState, TheSharedInstanceIsTheLoadedScreenUntilItGoes)
{
    load();
    EXPECT_EQ(ViewController::instance(), &screen());
    EXPECT_TRUE(screen().isViewLoaded());
    window().setRootScreen(nullptr);
    kiplo::testing::pumpEvents(); // the window deletes its old root later
    EXPECT_EQ(ViewController::instance(), nullptr);
}

TEST_F(ScreenState, TheCapturePipelineReadsTheLiveScreenThroughItsHooks)
{
    EXPECT_FALSE(capture::currentCameraScreen()) << "no screen has loaded";
    load();
    kiplo::testing::runMainQueue(); // the normal flow resets the camera
    screen().cameraPosition = 2;
    screen().screenSize = 3;
    const auto seen = capture::currentCameraScreen();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->cameraPosition, 2);
    EXPECT_EQ(seen->screenSize, 3);
    ASSERT_TRUE(screen().cameraDevice);
    EXPECT_EQ(seen->cameraDevice, screen().cameraDevice);
    window().setRootScreen(nullptr);
    kiplo::testing::pumpEvents();
    EXPECT_FALSE(capture::currentCameraScreen()) << "gone with the screen";
}

TEST_F(ScreenState, TearDownDropsTheDeviceObservationsAndLetsQueuedFramesRunFirst)
{
    load();
    int observationsDropped = 0;
    screen().deviceObservations.emplace_back([&] { ++observationsDropped; });
    // A frame still waiting on the frame queue when the screen goes (taken as a photo, so its
    // run is seen in the log).
    const auto taken = [&] { return log.contains("📸 [ViewController_Render] Captured original image from frame: (") ? 1 : 0; };
    screen().requestFrameCapture();
    std::atomic<bool> release{false};
    screen().videoQueue.async([&] {
        while (!release)
            std::this_thread::yield();
    });
    auto* s = &screen();
    s->videoQueue.async([s] { s->captureOutput(CameraScreenTest::videoFrame()); });
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    window().setRootScreen(nullptr);
    kiplo::testing::pumpEvents();
    releaser.join();
    EXPECT_EQ(observationsDropped, 1);
    EXPECT_EQ(taken(), 1) << "the queued frame ran against the live screen";
}

TEST_F(ScreenState, APhotoRequestIsTakenByExactlyOneFrameWithTheStateOfItsMoment)
{
    screen().deviceOrientation = 2;
    screen().cameraPosition = 2;
    screen().requestFrameCapture();
    screen().deviceOrientation = 4; // turned after the request
    screen().cameraPosition = 1;
    ASSERT_TRUE(screen().isPhotoTakeFrame.isSet());

    std::atomic<int> taken{0};
    std::optional<FrameCaptureFlag::Request> answer;
    std::mutex mutex;
    std::vector<std::thread> frames;
    for (int i = 0; i < 4; ++i)
        frames.emplace_back([&] {
            if (auto r = screen().isPhotoTakeFrame.take()) {
                ++taken;
                std::lock_guard lock(mutex);
                answer = r;
            }
        });
    for (auto& t : frames)
        t.join();
    EXPECT_EQ(taken, 1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->deviceOrientation, 2);
    EXPECT_EQ(answer->cameraPosition, 2);
    EXPECT_FALSE(screen().isPhotoTakeFrame.isSet());
}
