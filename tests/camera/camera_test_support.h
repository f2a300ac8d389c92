#pragma once
// Shared helpers of the camera tests: the camera set chosen per test, a frame counter, a way
// to hold the user-initiated global queue so that work posted there waits, and the camera
// screen's fixture (CameraScreenTest) that every test of the screen starts from.

#include "media/capture/CaptureDevice.h"
#include "media/capture/CaptureOutputs.h"
#include "platform/Dispatch.h"

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "GlobalQueueHold.h"
#include "ScopedEnv.h"
#include "TestSupport.h"

namespace kiplo {
class MainWindow;
class ManualScheduler;
class ViewController;
namespace gpu {
class Image;
}
} // namespace kiplo

namespace kiplo::camera::testing {

// A JPEG of one colour.
QByteArray jpegOf(QColor colour, QSize size = QSize(16, 12));
// The post-capture queue, the in-place lane and the library writer have nothing under way.
bool captureWorkIdle();

// Sets the capture environment for one test (cameras, synthetic capabilities, microphone) and
// restores it afterwards.
class CameraEnv {
public:
    explicit CameraEnv(const std::string& caps, const std::string& camera = "synthetic",
                       const std::string& microphone = "silence");
    ~CameraEnv();
    CameraEnv(const CameraEnv&) = delete;
    CameraEnv& operator=(const CameraEnv&) = delete;

private:
    struct Variables {
        Variables(const std::string& caps, const std::string& camera, const std::string& microphone);
        kiplo::testing::ScopedEnv caps, camera, microphone;
    };
    std::optional<Variables> variables_;
};

// Counts the video frames a delegate receives and keeps the size of the first.
struct FrameCounter {
    std::atomic<int> frames{0};
    std::mutex mutex;
    media::Dimensions firstSize;
    std::shared_ptr<media::SampleBufferDelegate> delegate();
};

using kiplo::testing::GlobalQueueHold;

// The camera screen on the synthetic camera (front and back, a silent microphone), with a
// manual clock and every permission granted, as the root screen of a main window, after an
// earlier launch ("hasLaunchedBefore" set). Nothing is loaded or shown until a test says so;
// a test may change the permissions, the settings or the screen's seams first.
class CameraScreenTest : public ::testing::Test {
protected:
    CameraScreenTest();
    ~CameraScreenTest() override;

    MainWindow& window() { return *window_; }
    ViewController& screen() { return *screen_; }

    // The load, the first layout (at the window's 844 × 390) and the appearance, as the first
    // showing runs them, without showing anything.
    void load();
    // Shows the window (which loads the screen) and waits until it is painted.
    void show();

    // A frame of the synthetic scene as the camera delivers it (BGRA, `seconds` into the
    // scene), and a buffer of sound.
    static media::SampleBuffer videoFrame(int width = 160, int height = 120,
                                          media::DevicePosition position = media::DevicePosition::back,
                                          double seconds = 0);
    static media::SampleBuffer soundBuffer();
    // Hands `buffer` to the screen as its outputs do: a video frame on the frame queue (waiting
    // until the queue is idle), sound on the main thread.
    void deliver(const media::SampleBuffer& buffer);
    // The image the preview holds once the frame queue's hand-overs have arrived.
    gpu::Image previewImage();
    // How many logged lines are exactly `line`.
    int count(const std::string& line) const;
    // Loads the screen, runs its start-up and waits until its camera runs.
    bool loadWithRunningCamera();
    // A screen named `name` presented over the camera screen and closed again through the
    // window's navigator, as every screen the camera opens closes.
    void closeAScreenOverTheCamera(const QString& name = QStringLiteral("KiploEditView_Photo"));
    // Waits until the camera work the start-up left on the global queue is done (the automatic
    // white balance locks the camera there), so that a test refusing the lock sees only its own
    // refusals.
    static void finishStartupCameraWork();
    // Runs the main queue until every photo the screen asked for is delivered and saved.
    bool photosFinished();

    std::shared_ptr<ManualScheduler> scheduler;
    kiplo::testing::LogCapture log;

private:
    CameraEnv env_{"front,back"};
    std::unique_ptr<MainWindow> window_;
    ViewController* screen_ = nullptr;
};

// The screen loaded and laid out, its queued start-up work run (the normal flow's reset not
// yet: the appearance has not come), for tests of the session; the session stopped at the end.
class CameraSessionTest : public CameraScreenTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace kiplo::camera::testing
