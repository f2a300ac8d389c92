/*
 * Prepares the capture environment and the camera screen for a test, then drives the screen by
 * hand. Environment variables choose the cameras before the device list is reset, and the fixture
 * builds a window around a screen that stays unloaded. Tests then load it, feed it buffers or wait
 * for its camera. Since work moves between the main queue, the frame queue and the photo queues,
 * most helpers end by draining or polling the ones they depend on.
 */
#include "camera_test_support.h"

#include "camera/ViewController.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "camera/shutter/Shutter.h"
#include "capture/CaptureProcessingQueue.h"
#include "capture/InPlaceLane.h"
#include "capture/PhotoLibraryWriter.h"
#include "capture/StillCaptureController.h"
#include "gpu/ImageView.h"
#include "media/capture/SyntheticCamera.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <thread>

#include "PaintedWindow.h"
#include "ScreenTestSupport.h"

namespace kiplo::camera::testing {

QByteArray jpegOf(QColor colour, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // JPEG is lossy even at quality 95, so a decoded pixel may differ slightly from `colour`.
    image.save(&buffer, "JPEG", 95);
    return out;
}

// Only a momentary reading, which is why photosFinished() polls it.
bool captureWorkIdle()
{
    return CaptureProcessingQueue::shared().isIdle() && capture::InPlaceLane::shared().isIdle()
        && capture::PhotoLibraryWriter::shared().isIdle();
}

CameraEnv::Variables::Variables(const std::string& caps, const std::string& camera, const std::string& microphone)
    : caps("KIPLO_SYNTHETIC_CAPS", caps.c_str()), camera("KIPLO_CAMERA", camera.c_str()),
      microphone("KIPLO_MICROPHONE", microphone.c_str())
{
}

CameraEnv::CameraEnv(const std::string& caps, const std::string& camera, const std::string& microphone)
    : variables_(std::in_place, caps, camera, microphone)
{
    // Reset after the variables are set, so that the devices are looked up under the new values.
    media::resetCaptureDevices();
}

CameraEnv::~CameraEnv()
{
    // The optional exists for this line: a plain member would be restored only after the
    // destructor body, and the reset would still run under the test's values.
    variables_.reset();
    media::resetCaptureDevices();
}

std::shared_ptr<media::SampleBufferDelegate> FrameCounter::delegate()
{
    return media::SampleBufferDelegate::make([this](media::CaptureOutput&, const media::SampleBuffer& buffer, media::CaptureConnection&) {
        // fetch_add returns the count before adding, so only the first frame sees 0 and stores its
        // size. The delegate captures `this`, so the counter must outlive its use.
        if (frames.fetch_add(1) == 0) {
            std::lock_guard lock(mutex);
            firstSize = {buffer.imageBuffer().width(), buffer.imageBuffer().height()};
        }
    });
}

// The clock, the permissions and the launch flag are set before the screen is constructed, so its
// constructor already meets them. env_ is a member and therefore in place earlier still.
CameraScreenTest::CameraScreenTest()
{
    scheduler = kiplo::testing::useManualScheduler();
    kiplo::testing::grantAll();
    UserDefaults::standard().set("hasLaunchedBefore", Value(true));
    window_ = std::make_unique<MainWindow>();
    auto* screen = new ViewController;
    window_->setRootScreen(screen);
    screen_ = screen;
}

CameraScreenTest::~CameraScreenTest()
{
    window_.reset();
}

void CameraScreenTest::load()
{
    screen_->viewDidLoad();
    screen_->viewDidLayoutSubviews();
    screen_->viewDidAppear();
}

void CameraScreenTest::show()
{
    // A failed ASSERT leaves only this function; the calling test carries on unless it checks for
    // a fatal failure.
    ASSERT_TRUE(kiplo::testing::showWindow(window_.get()));
}

media::SampleBuffer CameraScreenTest::videoFrame(int width, int height, media::DevicePosition position, double seconds)
{
    return media::SampleBuffer::video(media::SyntheticCamera::renderScene({width, height}, position, seconds),
                                      media::MediaTime::fromSeconds(seconds), media::MediaTime(1, 24));
}

media::SampleBuffer CameraScreenTest::soundBuffer()
{
    auto samples = std::make_shared<media::AudioBuffer>();
    samples->sampleRate = 48000;
    samples->channels = 2;
    // 480 samples for each of 2 channels, which is 10 ms at 48000 Hz, all silent.
    samples->floats.assign(2 * 480, 0.0f);
    return media::SampleBuffer::audio(samples, media::MediaTime(1, 100));
}

void CameraScreenTest::deliver(const media::SampleBuffer& buffer)
{
    if (buffer.mediaType() == media::MediaType::audio) {
        screen_->parts().framePath.captureOutput(buffer);
        return;
    }
    ViewController* screen = screen_;
    // The block copies the buffer but holds the screen as a plain pointer; waiting below ensures
    // it has finished before the test can destroy the screen.
    screen->parts().session.videoQueue.async([screen, buffer] { screen->parts().framePath.captureOutput(buffer); });
    screen->parts().session.videoQueue.waitIdle();
}

gpu::Image CameraScreenTest::previewImage()
{
    kiplo::testing::pumpEvents();
    return screen_->filterView->image();
}

int CameraScreenTest::count(const std::string& line) const
{
    const auto lines = log.lines();
    return int(std::count(lines.begin(), lines.end(), line));
}

bool CameraScreenTest::loadWithRunningCamera()
{
    load();
    kiplo::testing::runMainQueue();
    kiplo::testing::advance(0.1);
    // Without a camera this returns false at once instead of waiting out the poll.
    return screen().videoCamera && kiplo::testing::pumpUntil([&] { return screen().videoCamera->isRunning(); });
}

void CameraScreenTest::closeAScreenOverTheCamera(const QString& name)
{
    auto* covering = new QWidget;
    window_->navigator().present(covering, name);
    window_->navigator().dismiss(covering);
}

void CameraScreenTest::finishStartupCameraWork() { DispatchQueue::global(QoS::userInitiated).waitIdle(); }

bool CameraScreenTest::photosFinished()
{
    return kiplo::testing::pumpUntil(
        [&] {
            // Run on every poll, since photo work may need the main queue to move on. Both
            // conditions count: a request can be delivered while its saving is still under way.
            kiplo::testing::runMainQueue();
            return screen().parts().shutter.stillCapture().pendingRequests() == 0 && captureWorkIdle();
        },
        kiplo::testing::kWorkWait);
}

void CameraSessionTest::SetUp()
{
    screen().viewDidLoad();
    screen().viewDidLayoutSubviews();
    kiplo::testing::runMainQueue();
}

// Runs before the fixture's destructor, so the camera is stopped while the window and screen still
// exist. A test may end without a camera, hence the check.
void CameraSessionTest::TearDown()
{
    if (screen().videoCamera)
        screen().videoCamera->stop();
}

} // namespace kiplo::camera::testing
