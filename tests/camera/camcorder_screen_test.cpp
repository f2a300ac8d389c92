// The camcorder screen over the main window on the synthetic camera and microphone: the camera
// it starts (pictures upright in the portrait preview), the record button and the movie it
// leaves, the expand and grid buttons, and the ways a take ends with the screen (closing,
// minimising).

#include "camera/camcorder/CameraManager.h"
#include "camera/camcorder/CameraPreviewView.h"
#include "camera/camcorder/GridOverlayView.h"
#include "camera/camcorder/VideoCamcorderView.h"
#include "camera/camcorder/VideoRecordManager.h"
#include "camera_test_support.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureSession.h"
#include "media/capture/SyntheticCamera.h"
#include "media/video/VideoReader.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"

#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>

#include <opencv2/imgproc.hpp>

#include <filesystem>

namespace kiplo {
namespace {

using kiplo::testing::LogCapture;
using kiplo::testing::paintedWindow;
using kiplo::testing::pumpUntil;

// Sets KIPLO_SYNTHETIC_FORMATS while it lives (before the cameras are made).
class SyntheticFormats {
public:
    explicit SyntheticFormats(const char* formats) : formats_(media::SyntheticCamera::formatsVariable, formats) {}

private:
    kiplo::testing::ScopedEnv formats_;
};

// The picture reduced to 9 × 16 grey cells.
cv::Mat cells(const gpu::PixelBuffer& picture)
{
    // The matrix wraps the picture's own pixels without copying them, and the stride lets rows
    // carry padding. The const_cast is needed because the constructor takes a mutable pointer,
    // though the pixels are only read here. The result owns its own data, so it can outlive the
    // picture.
    cv::Mat bgra(picture.height(), picture.width(), CV_8UC4, const_cast<uint8_t*>(picture.data()), picture.stride());
    cv::Mat grey, small;
    cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
    // INTER_AREA averages the pixels under each cell, about 53 × 40 of them for a 480 × 640
    // picture, so fine detail drops out and only the layout of the scene is compared. The aspect
    // ratio is not kept.
    cv::resize(grey, small, cv::Size(9, 16), 0, 0, cv::INTER_AREA);
    return small;
}

// The mean absolute difference per cell, in grey levels from 0 to 255. Over the 144 cells of a 9 ×
// 16 picture, a summed difference of 1728 gives 12. Both matrices must have the same size and
// type.
double meanDifference(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_L1) / double(a.total()); }

class CamcorderScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_ = std::make_unique<MainWindow>();
        window_->setRootScreen(new QWidget());
        ASSERT_TRUE(kiplo::testing::showWindow(window_.get(), QSize(390, 844)));
        // Keeps each announced recording state in order, so tests can check the sequence and use
        // its length to tell how far a take has got. A notification whose object is not a bool is
        // recorded as false.
        states_ = NotificationCenter::defaultCenter().addObserver(VideoRecordManager::kRecordingStateChanged,
                                                                  [this](const Notification& n) {
                                                                      const bool* b = std::any_cast<bool>(&n.object);
                                                                      states.push_back(b && *b);
                                                                  });
    }
    void TearDown() override
    {
        // The screens go first, then the shared session is given time to stop, and only then is
        // the window destroyed. The manager is shared by all the tests, so a session left running
        // would carry over into the next one.
        window_->navigator().dismissAll();
        const auto session = CameraManager::shared().session;
        pumpUntil([&] { return !session->isRunning(); });
        window_.reset();
    }

    // Opens the camcorder and returns once the preview has displayed a picture, so callers start
    // with the camera already delivering. The check is an EXPECT because ASSERT macros cannot be
    // used in a function that returns a value.
    VideoCamcorderView* present()
    {
        host = DismissVideoCamcorderHostingController::present(window_->navigator());
        auto* screen = static_cast<VideoCamcorderView*>(host->rootView());
        EXPECT_TRUE(pumpUntil([&] { return !screen->previewView()->metalView->displayedImage().isNull(); }))
            << "the camera's pictures on screen";
        return screen;
    }
    QRgb recordButtonColour(VideoCamcorderView& screen)
    {
        // The button's geometry is used directly as window coordinates, which holds only while the
        // screen fills the window from its top left corner.
        return paintedWindow(window_.get()).pixel(screen.recordButton()->geometry().center());
    }

    // The environment members are constructed before SetUp runs, so their values are in place
    // before the window and the camera screen exist.
    SyntheticFormats formats_{"640x480@1-30"};
    camera::testing::CameraEnv env_{"back", "synthetic", "tone"};
    std::unique_ptr<MainWindow> window_;
    DismissVideoCamcorderHostingController* host = nullptr;
    std::vector<bool> states;
    // Declared after the vector its callback writes to, and so destroyed before it.
    Cancellable states_;
    LogCapture log;
};

TEST_F(CamcorderScreen, TheCameraHeldInPortraitShowsItsPicturesUpright)
{
    // Shared with the camera's queue, which may still deliver once this test has ended.
    struct Seen {
        std::mutex mutex;
        gpu::PixelBuffer frame;
    };
    const auto seen = std::make_shared<Seen>();
    auto* screen = present();
    // The frames the preview gets: the sensor's 640 × 480 turned by the portrait connection.
    CameraManager::shared().setVideoDataHandler(
        [seen, preview = screen->previewView()->videoDataHandler()](const media::SampleBuffer& buffer) {
            {
                // The lock covers only the store. It is released before the frame goes on to the
                // preview, so the preview's work does not run under the test's mutex.
                std::lock_guard lock(seen->mutex);
                seen->frame = buffer.imageBuffer();
            }
            preview(buffer);
        });
    ASSERT_TRUE(pumpUntil([&] {
        // Taken afresh on each poll and released in between, which lets the handler store a frame
        // while the test waits.
        std::lock_guard lock(seen->mutex);
        return !seen->frame.isNull();
    }));
    // Held until the test body ends, so the handler cannot store a newer frame during the
    // comparisons.
    std::lock_guard lock(seen->mutex);
    const gpu::PixelBuffer frame = seen->frame;
    ASSERT_EQ(frame.width(), 480);
    ASSERT_EQ(frame.height(), 640);
    // Compared with the scene drawn upright at that size, and with it lying on its side.
    const auto upright = cells(media::SyntheticCamera::renderScene({480, 640}));
    const auto onItsSide = cells(media::SyntheticCamera::renderScene({640, 480}).clone());
    cv::Mat turned;
    // The rotated grid is 16 cells wide and 9 high. It is resized to 9 × 16 again below because
    // the difference needs two matrices of equal size.
    cv::rotate(onItsSide, turned, cv::ROTATE_90_CLOCKWISE);
    cv::Mat sideways;
    cv::resize(turned, sideways, cv::Size(9, 16));
    const cv::Mat shown = cells(frame);
    EXPECT_LT(meanDifference(shown, upright), 12);
    // A relative check beside the absolute one: if the upright difference is 5, the sideways one
    // must exceed 10. A scene that looked alike both ways would pass the first check but fail this
    // one.
    EXPECT_GT(meanDifference(shown, sideways), 2 * meanDifference(shown, upright));
    EXPECT_TRUE(log.contains("connection.videoOrientation = .portrait"));
}

TEST_F(CamcorderScreen, TheRecordButtonTakesAMovieAndTurnsRedMeanwhile)
{
    auto* screen = present();
    // White has nearly equal red and green, so a small difference between them means the button is
    // not red.
    EXPECT_LT(qRed(recordButtonColour(*screen)) - qGreen(recordButtonColour(*screen)), 30) << "white while idle";
    // Empty until the signal arrives, which keeps "not finished yet" apart from "finished with an
    // empty path"; the latter fails the test.
    std::optional<QString> finished;
    QObject::connect(screen, &VideoCamcorderView::recordingFinished, [&](const QString& path) { finished = path; });
    kiplo::testing::click(screen, screen->recordButton()->geometry().center());
    ASSERT_TRUE(pumpUntil([&] { return screen->isRecordingShown(); }));
    const QRgb red = recordButtonColour(*screen);
    EXPECT_GT(qRed(red), 180);
    EXPECT_LT(qGreen(red), 60) << "red during the take";
    // At 30 frames a second, 15 frames span 14 intervals, about 0.47 seconds, which leaves room
    // above the 0.4 seconds required of the movie below.
    ASSERT_TRUE(pumpUntil([&] { return VideoRecordManager::shared().framesWritten() >= 15; }));
    kiplo::testing::click(screen, screen->recordButton()->geometry().center());
    ASSERT_TRUE(pumpUntil([&] { return finished.has_value(); }));
    ASSERT_FALSE(finished->isEmpty());
    EXPECT_TRUE(pumpUntil([&] { return !screen->isRecordingShown(); }));
    EXPECT_EQ(states, (std::vector<bool>{true, false}));

    media::VideoReader reader;
    ASSERT_TRUE(reader.open(finished->toStdString())) << reader.error();
    EXPECT_EQ(reader.info().naturalSize, (media::VideoSize{480, 640})) << "the camera's portrait frames";
    EXPECT_EQ(reader.info().profile, "High");
    EXPECT_EQ(reader.info().audioSampleRate, 44100);
    // The stored frames are already 480 × 640, so the movie must not ask players to turn them
    // again.
    EXPECT_EQ(reader.info().rotation, 0);
    EXPECT_GE(reader.info().duration.seconds(), 0.4);
    EXPECT_EQ(QFileInfo(*finished).absolutePath(), QDir(kiplo::testing::homeDir()).absolutePath());
}

TEST_F(CamcorderScreen, TheButtonsSitCentredOnTheirBands)
{
    auto* screen = present();
    const QMarginsF insets = camcorder::safeAreaInsets(screen->window());
    // Converted to QRectF first because QRect::center() rounds to whole pixels, which would use up
    // the half-point tolerance below.
    const QPointF record = QRectF(screen->recordButton()->geometry()).center();
    const QPointF expand = QRectF(screen->expandButton()->geometry()).center();
    const QPointF grid = QRectF(screen->gridButton()->geometry()).center();
    const QRectF close = screen->closeButton()->geometry();
    // The record button in the middle of the bottom band, the other two 110 points either side.
    EXPECT_NEAR(record.x(), screen->width() / 2.0, 0.5);
    // With no bottom inset, a screen 844 high puts the centre at 844 - 47.5 = 796.5.
    EXPECT_NEAR(record.y(), screen->height() - insets.bottom() - 95 / 2.0, 0.5);
    EXPECT_NEAR(expand.x(), record.x() - 110, 0.5);
    EXPECT_NEAR(grid.x(), record.x() + 110, 0.5);
    EXPECT_NEAR(expand.y(), record.y(), 0.5);
    EXPECT_NEAR(grid.y(), record.y(), 0.5);
    // The close button 12 points in, in the middle of the top band.
    EXPECT_NEAR(close.left(), 12, 0.5);
    EXPECT_NEAR(close.center().y(), insets.top() + 34 / 2.0, 0.5);
    // Their sizes: the record button 70 points across, expand and grid 44, close 30.
    EXPECT_EQ(screen->recordButton()->size(), QSize(70, 70));
    EXPECT_EQ(screen->expandButton()->size(), QSize(44, 44));
    EXPECT_EQ(screen->gridButton()->size(), QSize(44, 44));
    EXPECT_EQ(close.size(), QSizeF(30, 30));
    // On screen, from the record button's centre outwards over the black band: the white disc, a
    // dark gap, the white ring and the band.
    const QImage shown = paintedWindow(window_.get());
    const QPoint centre = screen->recordButton()->mapTo(window_.get(), QPoint(35, 35));
    // Offsets to the right of the centre, each with whether it should be lit. The button's radius
    // is 35, so 32 is still inside it and 38 is already on the band.
    const std::pair<int, bool> profile[] = {{0, true}, {20, true}, {28, false}, {32, true}, {38, false}};
    for (const auto& [dx, lit] : profile) {
        const int grey = qGray(shown.pixel(centre + QPoint(dx, 0)));
        if (lit)
            EXPECT_GT(grey, 200) << dx;
        else
            EXPECT_LT(grey, 40) << dx;
    }
}

TEST_F(CamcorderScreen, TheExpandAndGridButtonsStoreAndAnnounceTheirChoice)
{
    auto* screen = present();
    CameraPreviewView& preview = *screen->previewView();
    EXPECT_FALSE(preview.isExpanded());
    kiplo::testing::click(screen, screen->expandButton()->geometry().center());
    EXPECT_TRUE(preview.isExpanded());
    EXPECT_EQ(preview.metalViewFrame().height(), 844);
    kiplo::testing::click(screen, screen->expandButton()->geometry().center());
    EXPECT_FALSE(preview.isExpanded());

    // Each click moves to the next grid type and the third wraps round to 0, so the stored type
    // has to be 0 at the start. Types 1 and 2 draw 4 and 5 lines, and type 0 draws none.
    for (int expected : {1, 2, 0}) {
        kiplo::testing::click(screen, screen->gridButton()->geometry().center());
        EXPECT_EQ(UserDefaults::standard().integer(GridOverlayView::kGridTypeKey), expected);
        ASSERT_TRUE(pumpUntil([&] { return preview.gridOverlayView->gridLines.size() == size_t(expected == 0 ? 0 : expected + 3); }));
        EXPECT_EQ(preview.gridOverlayView->alpha(), expected == 0 ? 0 : 1);
    }
}

TEST_F(CamcorderScreen, ClosingOrMinimisingFinishesTheRunningTake)
{
    // Minimised during a take: the movie is finished and the screen stays.
    auto* screen = present();
    std::optional<QString> finished;
    QObject::connect(screen, &VideoCamcorderView::recordingFinished, [&](const QString& path) { finished = path; });
    kiplo::testing::click(screen, screen->recordButton()->geometry().center());
    // The single state is the start of the take, and waiting for more than three frames ensures
    // there is something to keep in the movie.
    ASSERT_TRUE(pumpUntil([&] { return states.size() == 1 && VideoRecordManager::shared().framesWritten() > 3; }));
    window_->showMinimized();
    ASSERT_TRUE(pumpUntil([&] { return finished.has_value(); }));
    EXPECT_FALSE(finished->isEmpty());
    window_->showNormal();

    // Closed during a take: the movie is finished, the screen gone and the camera stopped.
    kiplo::testing::click(screen, screen->recordButton()->geometry().center());
    // The states so far are start, end and start again, so a length of 3 shows that the second
    // take has begun.
    ASSERT_TRUE(pumpUntil([&] { return states.size() == 3 && VideoRecordManager::shared().framesWritten() > 3; }));
    int disappeared = 0;
    auto token = NotificationCenter::defaultCenter().addObserver("VideoCamcorderView_DidDisappear",
                                                                 [&](const Notification&) { ++disappeared; });
    kiplo::testing::click(screen, screen->closeButton()->geometry().center());
    // Checked without pumping, so the screen must announce its disappearance and leave the
    // navigator while the click is being handled. The end of the take may come later and is waited
    // for.
    EXPECT_EQ(disappeared, 1);
    EXPECT_EQ(window_->navigator().presentedCount(), 0);
    ASSERT_TRUE(pumpUntil([&] { return states.size() == 4; }));
    EXPECT_EQ(states, (std::vector<bool>{true, false, true, false}));
    // One movie per take is expected, which relies on the home folder holding no other .mp4 files
    // when the test starts.
    int movies = 0;
    for (const auto& e : std::filesystem::directory_iterator(kiplo::testing::homeDir().toStdString()))
        movies += e.path().extension() == ".mp4";
    EXPECT_EQ(movies, 2);
    const auto session = CameraManager::shared().session;
    EXPECT_TRUE(pumpUntil([&] { return !session->isRunning(); })) << "the camera stops with the screen";
}

TEST_F(CamcorderScreen, TheCaptureFailingUnderATakeFinishesIt)
{
    auto* screen = present();
    std::optional<QString> finished;
    QObject::connect(screen, &VideoCamcorderView::recordingFinished, [&](const QString& path) { finished = path; });
    kiplo::testing::click(screen, screen->recordButton()->geometry().center());
    ASSERT_TRUE(pumpUntil([&] { return states.size() == 1 && VideoRecordManager::shared().framesWritten() > 3; }));
    // The camera is lost: the session stops and cannot run again.
    const auto session = CameraManager::shared().session;
    const auto camera = CameraManager::shared().currentDevice.value();
    // The order matters: the camera is disconnected while the session is stopped, so the restart
    // meets a missing device. The record button is not clicked again, so the take has to end by
    // itself.
    session->stopRunning();
    camera->setConnected(false);
    session->startRunning();
    ASSERT_TRUE(pumpUntil([&] { return finished.has_value(); }));
    EXPECT_FALSE(finished->isEmpty()) << "the frames so far are kept in a finished movie";
    EXPECT_TRUE(QFileInfo::exists(*finished));
    EXPECT_TRUE(pumpUntil([&] { return !screen->isRecordingShown(); }));
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_FALSE(screen->previewView()->videoRecordHelper->isRecording());
    // The device came from the shared manager, so it is left connected, as it was found.
    camera->setConnected(true);
}

} // namespace
} // namespace kiplo
