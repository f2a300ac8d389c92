// The camera screen's state: its initial values, its shared instance, its tear-down and the
// request for a photo from the next frame.
#include "camera/ViewController.h"

#include "camera/layout/MainLayout.h"
#include "camera/layout/PreviewControls.h"
#include "camera/manual/CameraModes.h"
#include "camera/manual/ManualControls.h"
#include "camera/recording/LongPressRecording.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "camera/shutter/ProductAlbum.h"
#include "camera/shutter/Shutter.h"
#include "camera/startup/ScreenStartup.h"
#include "capture/InPlaceLane.h"
#include "platform/NotificationCenter.h"
#include "capture/StillCaptureController.h"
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

// The screen is built but not loaded, so these are the values the fields are given at
// construction, before any layout, stored setting or camera reset has touched them.
TEST_F(ScreenState, EveryFieldStartsWithItsOwnValue)
{
    ViewController& s = screen();
    EXPECT_EQ(s.parts().productAlbum.albumName, "KIPLO");
    EXPECT_EQ(s.parts().manualControls.currentIso, 100);
    EXPECT_EQ(s.parts().session.cameraPosition, 1) << "back";
    EXPECT_EQ(s.parts().session.cameraOrientation, 3) << "landscape right";
    EXPECT_EQ(s.parts().session.cameraPreset, media::SessionPreset::photo);
    EXPECT_EQ(s.parts().session.cameraDeviceIndex, 0);
    EXPECT_EQ(s.parts().session.selectedDeviceType, std::vector<media::DeviceType>{media::DeviceType::wideAngle});
    EXPECT_TRUE(s.parts().shutter.shutterEnable);
    EXPECT_EQ(s.parts().shutter.timerTime, 0.0);
    EXPECT_EQ(s.parts().previewControls.screenSize, 0);
    EXPECT_EQ(s.parts().session.deviceOrientation, 1);
    EXPECT_EQ(s.parts().shutter.takenOrientation, 1);
    EXPECT_EQ(s.parts().cameraModes.cameraMode, 0);
    EXPECT_EQ(s.parts().manualControls.currentShutterSpeed, 0.4);
    EXPECT_EQ(s.parts().cameraModes.liveCaptuerTime, 1.0);
    EXPECT_EQ(s.parts().cameraModes.lognExposureTime, 0.5);
    // The opacities are floats, so the expected value needs the f: 0.8 as a double is a slightly
    // different number and would not compare equal.
    EXPECT_EQ(s.parts().screenControls.filterOpacity, 0.8f);
    EXPECT_EQ(s.parts().screenControls.effectOpacity, 0.8f);
    EXPECT_EQ(s.parts().previewControls.flashMode, 0);
    EXPECT_TRUE(s.parts().previewControls.faceEffectEnable);
    EXPECT_FALSE(s.parts().previewControls.dateEnable);
    EXPECT_TRUE(s.volumeTouchEnable);
    EXPECT_FALSE(s.parts().session.volumeShutterBlock);
    EXPECT_FALSE(s.isBackground);
    // autoFocus belongs here although its stored setting is on by default, because that setting is
    // read at the first layout, which has not happened yet.
    EXPECT_FALSE(s.parts().session.isResettingCamera || s.parts().shutter.isPreviewEffectPaused || s.parts().longPressRecording.isShutterButtonLongPressed || s.parts().cameraModes.liveCaptureStart ||
                 s.parts().shutter.isRowMode || s.parts().screenControls.autoFocus || s.parts().productAlbum.albumFound || s.parts().mainLayout.layoutSubViewColled || s.parts().session.enableDepthMap);
    EXPECT_FALSE(s.parts().framePath.isPhotoTakeFrame.isSet());
    EXPECT_FALSE(s.videoCamera || s.parts().session.cameraDevice || s.parts().shutter.portraitCapture || s.parts().productAlbum.assetCollection || s.parts().shutter.processingMotionView);
    EXPECT_TRUE(s.parts().startup.cancellables.empty());
    EXPECT_EQ(ViewController::instance(), nullptr) << "published when the view loads";
}

// After the root is taken away the test asks only the static instance, since the reference from
// screen() no longer leads to a living object once the events have run.
TEST_F(ScreenState, TheSharedInstanceIsTheLoadedScreenUntilItGoes)
{
    load();
    EXPECT_EQ(ViewController::instance(), &screen());
    EXPECT_TRUE(screen().isViewLoaded());
    window().setRootScreen(nullptr);
    kiplo::testing::pumpEvents(); // the window deletes its old root later
    EXPECT_EQ(ViewController::instance(), nullptr);
}

// The still capture asks its screen for the position, ratio and device when they are needed. They
// are changed here after the load, to values other than the defaults 1 and 0, so a copy taken
// earlier would fail.
TEST_F(ScreenState, TheStillCaptureReadsThePositionRatioAndDeviceOfItsScreen)
{
    load();
    kiplo::testing::runMainQueue(); // the normal flow resets the camera
    screen().parts().session.cameraPosition = 2;
    screen().parts().previewControls.screenSize = 3;
    capture::StillCaptureController& still = screen().parts().shutter.stillCapture();
    const auto seen = still.cameraScreenState();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->cameraPosition, 2);
    EXPECT_EQ(seen->screenSize, 3);
    ASSERT_TRUE(screen().parts().session.cameraDevice);
    EXPECT_EQ(seen->cameraDevice, screen().parts().session.cameraDevice);
    // A press freezes them.
    const auto press = still.pressState();
    // The press state turns the position number into a word: 2 becomes "front".
    EXPECT_EQ(press.choices.cameraPosition, "front");
    EXPECT_EQ(press.choices.screenSize, 3);
}

// The frame queue is held shut while the screen goes away, so the tear-down has to wait for the
// frame behind the block. Without that wait the frame would run on a deleted screen.
TEST_F(ScreenState, TearDownDropsTheDeviceObservationsAndLetsQueuedFramesRunFirst)
{
    load();
    int observationsDropped = 0;
    // The stored function runs when its observation is dropped, so the count shows that the
    // tear-down let go of it, and did so once.
    screen().parts().session.deviceObservations.emplace_back([&] { ++observationsDropped; });
    // A frame still waiting on the frame queue when the screen goes (taken as a photo, so its
    // run is seen in the log).
    const auto taken = [&] { return log.contains("📸 [ViewController_Render] Captured original image from frame: (") ? 1 : 0; };
    // Marks the next frame as a photo, which makes the queued frame leave the log line that taken
    // looks for.
    screen().parts().framePath.requestFrameCapture();
    std::atomic<bool> release{false};
    // Occupies the queue until release is set, so the frame queued after it cannot run before the
    // tear-down has begun.
    screen().parts().session.videoQueue.async([&] {
        while (!release)
            std::this_thread::yield();
    });
    auto* s = &screen();
    // Holds a plain pointer that does not keep the screen alive; it is valid only because the
    // tear-down lets this frame finish first.
    s->parts().session.videoQueue.async([s] { s->parts().framePath.captureOutput(CameraScreenTest::videoFrame()); });
    // The release has to come from another thread: this one is busy in the tear-down, waiting for
    // the queue, and could never set the flag itself.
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

// requestFrameCapture stores the orientation and position along with the flag. The request is made
// at 2 and 2, the session then changes to 4 and 1, and the answer must still say 2 and 2.
TEST_F(ScreenState, APhotoRequestIsTakenByExactlyOneFrameWithTheStateOfItsMoment)
{
    screen().parts().session.deviceOrientation = 2;
    screen().parts().session.cameraPosition = 2;
    screen().parts().framePath.requestFrameCapture();
    screen().parts().session.deviceOrientation = 4; // turned after the request
    screen().parts().session.cameraPosition = 1;
    ASSERT_TRUE(screen().parts().framePath.isPhotoTakeFrame.isSet());

    std::atomic<int> taken{0};
    std::optional<FrameCaptureFlag::Request> answer;
    std::mutex mutex;
    std::vector<std::thread> frames;
    for (int i = 0; i < 4; ++i)
        frames.emplace_back([&] {
            // Four threads race for one request. take has to hand it out and clear it in a single
            // step, or two frames could both become the photo.
            if (auto r = screen().parts().framePath.isPhotoTakeFrame.take()) {
                ++taken;
                std::lock_guard lock(mutex);
                answer = r;
            }
        });
    // With all the threads joined, the answer can be read below without the lock.
    for (auto& t : frames)
        t.join();
    EXPECT_EQ(taken, 1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->deviceOrientation, 2);
    EXPECT_EQ(answer->cameraPosition, 2);
    EXPECT_FALSE(screen().parts().framePath.isPhotoTakeFrame.isSet());
}

TEST_F(ScreenState, TheVolumeKeysAnswersReachTheSession)
{
    load();
    // A reference to the session's own field, so the checks below see what the screen's answers do
    // to it.
    bool& blocked = screen().parts().session.volumeShutterBlock;
    blocked = true;
    Notification volume;
    volume.name = "AVSystemController_SystemVolumeDidChangeNotification";
    screen().volumeChangedWithNotification(volume);
    kiplo::testing::runMainQueue();
    EXPECT_TRUE(blocked) << "a volume change takes no photo and lets nothing go";
    EXPECT_EQ(screen().parts().shutter.stillCapture().photosOnTheirWay(), 0u);
    // This call lifts the block, which the volume change above had to leave in place.
    screen().unblockVolumeShutter();
    EXPECT_FALSE(blocked);
}

// Follows the image by its traces: the flip choice in the log shows that it entered the chain, and
// the idle lane shows that the work came to its end.
TEST_F(ScreenState, AnImageHandedToTheSavePathGoesDownTheStillCapturesChain)
{
    load();
    // Drops the lines of the load, so the flip line found below was written by this call.
    log.clear();
    screen().updateTakenOrientation(gpu::Image::solid({0.5f, 0.5f, 0.5f, 1.0f}, {64, 48}), false);
    EXPECT_TRUE(log.contains("frontFlip >> false"));
    // Waits for the work to finish before the fixture takes the screen down, and runs the main
    // queue meanwhile for steps that are queued there.
    EXPECT_TRUE(kiplo::testing::pumpUntil([] {
        kiplo::testing::runMainQueue();
        return capture::InPlaceLane::shared().isIdle();
    }));
}
