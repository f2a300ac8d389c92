// The camera screen's long-press video: the shutter held through the window with the live
// camera, the indicator and the thumbnail as painted; then, fed frames as the outputs feed them,
// the switch and the microphone, the set-up's look and orientation, the end without a buffer,
// the pause, the failures and their toast, the thumbnail's orientation and timing, and its tap.
#include "camera/ViewController.h"
#include "camera/layout/PreviewControls.h"
#include "camera/layout/TextNotice.h"
#include "camera/recording/LongPressRecording.h"
#include "camera/recording/VideoRecorder.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "ui/controls/BundleImage.h"
#include "core/location/LocationUpdateManager.h"
#include "core/settings/CameraSettings.h"
#include "gpu/ImageView.h"
#include "media/library/PhotoLibrary.h"
#include "media/video/VideoReader.h"
#include "platform/BackgroundWork.h"
#include "platform/LocationProvider.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/Permissions.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/Navigator.h"
#include "settings/screen/KiploSettingsView.h"
#include "settings/screen/SettingRows.h"
#include "settings/screen/SettingsPages.h"
#include "ui/controls/ViewGestures.h"
#include "editor/pickers/VideoEditor_VideoSelector_New.h"
#include "editor/video/VRX_Video.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <cstdio>

#include <gtest/gtest.h>

#include "PaintedWindow.h"
#include "camera_test_support.h"

using namespace kiplo;
using kiplo::camera::testing::CameraScreenTest;
using namespace kiplo::testing;

namespace {

const QString kRecordingFile = QStringLiteral("recordedTemp.mov");

std::vector<media::Asset> libraryVideos()
{
    std::vector<media::Asset> videos;
    for (const media::Asset& a : media::PhotoLibrary::shared().fetchAssets({}))
        if (a.mediaType == media::AssetMediaType::video)
            videos.push_back(a);
    return videos;
}

class LongPressTest : public CameraScreenTest {
protected:
    void SetUp() override
    {
        camera_settings::longPressVideoSetting() = 1;
        saved_ = std::make_shared<std::vector<capture::RecordingSaveReport>>();
    }
    void TearDown() override
    {
        if (screen().videoCamera)
            screen().videoCamera->stop();
    }
    void listen()
    {
        subscription_ = screen().parts().longPressRecording.recordingSaved.connect(
            [saved = saved_](const capture::RecordingSaveReport& r) { saved->push_back(r); });
    }
    // Loaded without a running camera: the test hands the frames over itself.
    void loadQuiet()
    {
        load();
        runMainQueue();
        advance(1.0); // the start-up's queued steps, the camera's start among them
        if (screen().videoCamera)
            screen().videoCamera->stop();
        advance(1.0);
        listen();
    }
    std::shared_ptr<VideoRecorder> recorder() { return std::dynamic_pointer_cast<VideoRecorder>(screen().parts().longPressRecording.videoRecorder.get()); }
    void frame() { deliver(videoFrame(640, 480, media::DevicePosition::back, frames_++ / 24.0)); }
    // A hold as the frame path sees it: the long press, one frame for the set-up, one for the
    // writer, the start 0.1 s later, then `count` frames each offered when the writer has room.
    void hold(int count)
    {
        screen().parts().longPressRecording.shutterLongPressWithGesture(GestureState::began);
        ASSERT_TRUE(screen().parts().longPressRecording.isShutterButtonLongPressed);
        frame();
        runMainQueue();
        ASSERT_TRUE(recorder());
        frame();
        advance(0.1);
        ASSERT_TRUE(recorder()->isRecording());
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                ASSERT_TRUE(pumpUntil([&] { return recorder()->isReadyForMoreFrames(); }));
            }
            frame();
        }
        recorder()->videoQueue().waitIdle();
    }
    bool waitSaved(size_t count = 1)
    {
        return pumpUntil([&] { return saved_->size() >= count; }, kiplo::testing::kWorkWait);
    }
    int toasts(const QString& text)
    {
        int n = 0;
        for (const TextNotice* notice : screen().outlets().mainView->findChildren<TextNotice*>())
            n += notice->text() == text;
        return n;
    }
    QString recordingPath() const { return QDir(Paths::documents()).filePath(kRecordingFile); }
    // In a process of its own: the application quits now. The screen ends for the quit, no event
    // loop runs any more (main-queue work runs only where it holds the end) and the process's last
    // step runs. Then says how many videos the album gained and how many of them are whole, and
    // how many partial files of a recording lie in the documents folder, and ends with the step's
    // status.
    [[noreturn]] void quitAndSayWhatIsKept()
    {
        const size_t before = libraryVideos().size();
        screen().endForQuit();
        MainQueue::setScheduler(nullptr);
        const int status = BackgroundWork::finishProcess(7, 60);
        const auto videos = libraryVideos();
        int whole = 0;
        for (size_t i = 0; i + before < videos.size(); ++i) { // newest first
            media::VideoReader reader;
            whole += reader.open(videos[i].filePath.toStdString()) && reader.nextFrame().has_value();
        }
        const QStringList partial =
            QDir(Paths::documents()).entryList({QStringLiteral(".recordedTemp.mov.*.part")}, QDir::Files | QDir::Hidden);
        std::fprintf(stderr, "videos the album gained: %zu, whole: %d; partial files: %lld\n", videos.size() - before,
                     whole, static_cast<long long>(partial.size()));
        std::fflush(stderr);
        std::_Exit(status);
    }
    QPoint centreOf(QWidget* view) { return view->mapTo(&window(), view->rect().center()); }
    QRect inWindow(QWidget* view) { return QRect(view->mapTo(&window(), QPoint(0, 0)), view->size()); }

    std::shared_ptr<std::vector<capture::RecordingSaveReport>> saved_;
    Cancellable subscription_;
    int frames_ = 0;
};

// Counts pixels of the indicator's red time box (#E20913) in `rect`.
int timeBoxPixels(const QImage& image, QRect rect)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 190 && c.green() < 50 && c.blue() < 60;
        }
    return n;
}

} // namespace

TEST_F(LongPressTest, AHeldShutterRecordsWithTheIndicatorAndTheReleaseShowsTheSavedVideosThumbnail)
{
    show();
    runMainQueue();
    advance(0.5); // the gestures, the camera's start
    ASSERT_TRUE(screen().videoCamera);
    ASSERT_TRUE(pumpUntil([&] { return !screen().filterView->displayedImage().isNull(); }));
    listen();
    int taps = 0;
    QObject::connect(screen().outlets().shutterButton, &QAbstractButton::clicked, [&] { ++taps; });
    const auto photos = [] { return UserDefaults::standard().optionalInteger("key_takePictureCount").value_or(0); };
    const QPoint shutter = centreOf(screen().outlets().shutterButton);
    const QRect top = inWindow(screen().outlets().mainView).adjusted(0, 0, 0, -inWindow(screen().outlets().mainView).height() + 60);
    EXPECT_EQ(timeBoxPixels(paintedWindow(&window()), top), 0);

    // Held 0.2 s: the recording starts with the camera's next frames; the indicator counts by
    // the clock.
    const QDateTime pressedAt = QDateTime::currentDateTime();
    press(&window(), shutter);
    advance(0.21);
    ASSERT_TRUE(screen().parts().longPressRecording.isShutterButtonLongPressed);
    EXPECT_EQ(count("마이크 접근 허용됨"), 1);
    ASSERT_TRUE(pumpUntil([&] { return recorder() && screen().parts().longPressRecording.videoRecordView.get(); }));
    ASSERT_TRUE(pumpUntil([&] {
        advance(0.05);
        return recorder()->framesWritten() >= 6;
    }));
    advance(1.0);
    VideoRecordUI* indicator = screen().parts().longPressRecording.indicatorView();
    ASSERT_TRUE(indicator);
    EXPECT_EQ(indicator->parentWidget(), screen().outlets().mainView);
    EXPECT_EQ(indicator->geometry(), screen().outlets().mainView->rect());
    EXPECT_EQ(alpha(indicator), 1);
    EXPECT_GE(indicator->recordingTime(), 1);
    EXPECT_GT(timeBoxPixels(paintedWindow(&window()), top), 300) << "the red time box over the preview";
    const QImage beforeThumbnail = paintedWindow(&window());

    // Released: no tap; the movie is saved and its thumbnail shows in the bottom bar's corner.
    const QDateTime releasedAt = QDateTime::currentDateTime();
    release(&window(), shutter);
    EXPECT_FALSE(screen().parts().longPressRecording.isShutterButtonLongPressed);
    ASSERT_TRUE(waitSaved());
    EXPECT_TRUE(saved_->front().saved);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(photos(), 0) << "the release takes no photo";
    ASSERT_EQ(libraryVideos().size(), 1u);
    // Dated by the moment its recording started, not by its save after the release.
    const QDateTime dated = libraryVideos()[0].creationDate;
    EXPECT_GE(dated.toMSecsSinceEpoch(), pressedAt.toMSecsSinceEpoch());
    EXPECT_LE(dated.toMSecsSinceEpoch(), releasedAt.toMSecsSinceEpoch());
    EXPECT_EQ(QFileInfo(libraryVideos()[0].filePath).fileName(), dated.toString("'VID_'yyyyMMdd_HHmmss'.mov'"));
    EXPECT_EQ(screen().parts().longPressRecording.videoOutputURL, recordingPath());
    EXPECT_FALSE(screen().parts().longPressRecording.videoRecorder.get()) << "dropped after its movie was saved";
    runMainQueue();
    EXPECT_EQ(alpha(indicator), 0);
    EXPECT_EQ(timeBoxPixels(paintedWindow(&window()), top), 0);

    gpu::ImageView* thumbnail = screen().parts().longPressRecording.saveVideoThum;
    ASSERT_TRUE(thumbnail);
    const QRect bar = screen().outlets().bottomView->geometry();
    EXPECT_EQ(thumbnail->geometry(), QRect(bar.right() + 1 - 50, bar.bottom() + 1 - 50, 50, 50));
    EXPECT_EQ(alpha(thumbnail), 1);
    ASSERT_TRUE(pumpUntil([&] { return !thumbnail->displayedImage().isNull(); }));
    EXPECT_EQ(std::max(thumbnail->image().width(), thumbnail->image().height()), 200) << "200 pixels on its long side";
    // Painted: inside its border the corner shows the recorded picture, not what was there.
    const QImage after = paintedWindow(&window());
    const QRect inside = inWindow(thumbnail).adjusted(4, 4, -4, -4);
    EXPECT_GT(differingPixels(after, beforeThumbnail, inside), inside.width() * inside.height() / 2);
    advance(3.0);
    EXPECT_EQ(alpha(thumbnail), 0);

    // A press shorter than 0.2 s is the shutter's tap and records nothing.
    press(&window(), shutter);
    advance(0.15);
    release(&window(), shutter);
    runMainQueue();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(photos(), 1);
    EXPECT_FALSE(screen().parts().longPressRecording.isShutterButtonLongPressed);
}

TEST_F(LongPressTest, LocationSwitchedOnInTheSettingsScreenTagsTheNextHeldShutterVideo)
{
    // Location use not yet decided: switching tagging on asks first.
    LocationProvider::shared().setAuthorizationStatusForTesting(LocationProvider::notDetermined);
    LocationProvider::shared().setCoordinateForTesting(Coordinate{37.5665, 126.978});
    show();
    runMainQueue();
    advance(0.5);
    ASSERT_TRUE(screen().videoCamera);
    ASSERT_TRUE(pumpUntil([&] { return !screen().filterView->displayedImage().isNull(); }));
    listen();

    // The settings button, the general page, "Location Save" on, the close button: real clicks.
    click(&window(), centreOf(screen().outlets().menuBtn));
    KiploSettingsViewHostController* settings = KiploSettingsViewHostController::presented();
    ASSERT_NE(settings, nullptr);
    advance(KiploSettingsViewHostController::kFadeSeconds);
    KiploSettingsView* view = settings->rootView();
    click(&window(), centreOf(view->menuCell(SettingMenuType::general)));
    advance(0.2);
    ASSERT_EQ(view->pageOpacity(SettingMenuType::general), 1.0);
    ToggleSettingRow* location = view->generalPage()->row(QStringLiteral("Location Save"));
    ASSERT_NE(location, nullptr);
    click(&window(), centreOf(location->onButton()));
    EXPECT_TRUE(camera_settings::locationTagging());
    click(&window(), centreOf(view->closeButton()));
    ASSERT_EQ(window().navigator().presentedCount(), 0);
    ASSERT_TRUE(pumpUntil([&] {
        advance(0.05);
        return screen().videoCamera && screen().videoCamera->isRunning();
    }));
    ASSERT_TRUE(pumpUntil([] { return LocationUpdateManager::shared().location.has_value(); }))
        << "the updates started once the permission was granted";

    // The next hold records a video that carries the location.
    const QPoint shutter = centreOf(screen().outlets().shutterButton);
    press(&window(), shutter);
    advance(0.21);
    ASSERT_TRUE(screen().parts().longPressRecording.isShutterButtonLongPressed);
    ASSERT_TRUE(pumpUntil([&] {
        advance(0.05);
        return recorder() && recorder()->framesWritten() >= 6;
    }));
    release(&window(), shutter);
    ASSERT_TRUE(waitSaved());
    EXPECT_TRUE(saved_->front().saved);
    EXPECT_TRUE(saved_->front().tagged) << saved_->front().tagError;
}

TEST_F(LongPressTest, HoldingRecordsOnlyWithTheSwitchOnAndTheMicrophoneAlreadyAllowed)
{
    loadQuiet();
    // The switch: only the integer 1.
    for (const std::optional<Value>& v : {std::optional<Value>{}, std::optional<Value>(Value(0)), std::optional<Value>(Value(2)),
                                          std::optional<Value>(Value("1")), std::optional<Value>(Value(true))}) {
        UserDefaults::standard().set(camera_settings::kLongPressVideoKey, v);
        screen().parts().longPressRecording.shutterLongPressWithGesture(GestureState::began);
        EXPECT_FALSE(screen().parts().longPressRecording.isShutterButtonLongPressed);
        frame();
        runMainQueue();
        EXPECT_FALSE(screen().parts().longPressRecording.videoRecorder.get());
    }
    EXPECT_EQ(count("마이크 접근 허용됨") + count("마이크 접근 권한 상태를 확인할 수 없습니다."), 0);

    // The microphone: anything but authorised is a log line and no recording; never asked for.
    camera_settings::longPressVideoSetting() = 1;
    for (const int status : {PermissionStatus::notDetermined, PermissionStatus::restricted, PermissionStatus::denied}) {
        Permissions::shared().setStatusForTesting(PermissionKind::microphone, status);
        screen().parts().longPressRecording.shutterLongPressWithGesture(GestureState::began);
        EXPECT_FALSE(screen().parts().longPressRecording.isShutterButtonLongPressed) << status;
        frame();
        runMainQueue();
        EXPECT_FALSE(screen().parts().longPressRecording.videoRecordView.get()) << "no indicator";
    }
    EXPECT_EQ(count("마이크 접근 권한 상태를 확인할 수 없습니다."), 3);
    const auto asked = Permissions::shared().requests();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), PermissionKind::microphone), 0);

    // Allowed: held until the release or a cancel; a move changes nothing.
    Permissions::shared().setStatusForTesting(PermissionKind::microphone, PermissionStatus::authorized);
    for (const GestureState end : {GestureState::ended, GestureState::cancelled}) {
        screen().parts().longPressRecording.shutterLongPressWithGesture(GestureState::began);
        EXPECT_TRUE(screen().parts().longPressRecording.isShutterButtonLongPressed);
        screen().parts().longPressRecording.shutterLongPressWithGesture(GestureState::changed);
        EXPECT_TRUE(screen().parts().longPressRecording.isShutterButtonLongPressed);
        screen().parts().longPressRecording.shutterLongPressWithGesture(end);
        EXPECT_FALSE(screen().parts().longPressRecording.isShutterButtonLongPressed);
    }
    EXPECT_EQ(count("마이크 접근 허용됨"), 2);
}

TEST_F(LongPressTest, TheRecorderUsesTheScreensRatioLookAndTheCameraOrientation)
{
    loadQuiet();
    screen().parts().previewControls.screenSize = 1;       // 16:9
    screen().parts().session.cameraOrientation = 1; // portrait: turned by +90°
    hold(3);
    // While held the recorder, not the frame path, shows the frames: the recorded picture.
    const gpu::Image shown = previewImage();
    EXPECT_EQ(shown.width(), 1920);
    EXPECT_EQ(shown.height(), 1080);
    EXPECT_TRUE(log.contains("updateTransformForCurrentOrientation portrait"));
    screen().parts().longPressRecording.shutterLongPressWithGesture(GestureState::ended);
    frame();
    ASSERT_TRUE(waitSaved());
    media::VideoReader reader;
    ASSERT_TRUE(reader.open(libraryVideos().at(0).filePath.toStdString(), {.applyRotation = false})) << reader.error();
    EXPECT_EQ(reader.info().naturalSize, (media::VideoSize{1920, 1080}));
    EXPECT_EQ(reader.info().rotation, 90);
}

TEST_F(LongPressTest, AReleaseWithNoFrameComingOrAPauseOfTheCameraFinishesTheRecording)
{
    loadQuiet();
    // Released while no frame comes: it ends 0.3 s later.
    hold(3);
    screen().parts().longPressRecording.shutterLongPressWithGesture(GestureState::ended);
    advance(0.29);
    EXPECT_TRUE(recorder()->isRecording());
    advance(0.02);
    ASSERT_TRUE(waitSaved());
    EXPECT_TRUE(saved_->back().saved);

    // The camera paused mid-hold: the recording ends and its file is finished at once.
    hold(3);
    screen().parts().session.pauseCamera();
    EXPECT_FALSE(screen().parts().longPressRecording.isShutterButtonLongPressed);
    ASSERT_TRUE(waitSaved(2));
    EXPECT_TRUE(saved_->back().saved);
    EXPECT_EQ(libraryVideos().size(), 2u);
    for (const media::Asset& video : libraryVideos()) {
        media::VideoReader reader;
        EXPECT_TRUE(reader.open(video.filePath.toStdString())) << reader.error();
    }
}

// A quit while the shutter is held ends the take as a release would; a quit at the release, before
// any frame ends it, and one just after, while its movie is finished, let it finish. Every time
// the take is in the album whole before the process ends, and no partial file is left.
TEST_F(LongPressTest, ATakeUnderWayAtAQuitIsInTheAlbumWholeBeforeTheProcessEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    enum class At { whileHeld, atTheRelease, justAfterTheRelease };
    for (const At at : {At::whileHeld, At::atTheRelease, At::justAfterTheRelease}) {
        SCOPED_TRACE(int(at));
        EXPECT_EXIT(
            {
                loadQuiet();
                hold(12);
                if (at != At::whileHeld)
                    screen().parts().longPressRecording.shutterLongPressWithGesture(GestureState::ended);
                if (at == At::justAfterTheRelease)
                    frame(); // ends the recording: its movie is being finished
                quitAndSayWhatIsKept();
            },
            ::testing::ExitedWithCode(7), "videos the album gained: 1, whole: 1; partial files: 0\n");
    }
}

TEST_F(LongPressTest, AHoldStartedWhileTheLastMovieIsSavedKeepsItsRecorder)
{
    loadQuiet();
    hold(3);
    const auto first = recorder();
    screen().parts().longPressRecording.shutterLongPressWithGesture(GestureState::ended);
    frame();
    // Held again at once: the same recorder records while the last movie is being saved.
    hold(2);
    ASSERT_TRUE(waitSaved());
    EXPECT_EQ(screen().parts().longPressRecording.videoRecorder.get(), first) << "not dropped under the running recording";
    EXPECT_TRUE(first->isRecording());
    frame();
    screen().parts().longPressRecording.shutterLongPressWithGesture(GestureState::ended);
    frame();
    ASSERT_TRUE(waitSaved(2));
    EXPECT_TRUE(saved_->at(0).saved && saved_->at(1).saved);
    EXPECT_EQ(libraryVideos().size(), 2u);
    EXPECT_FALSE(screen().parts().longPressRecording.videoRecorder.get());
}

TEST_F(LongPressTest, AFailedRecordingOrSaveShowsTheToastAndTheNextHoldRecords)
{
    loadQuiet();
    // A folder that cannot be made: the indicator stays hidden for the hold, one toast.
    QFile blocker(QDir(homeDir()).filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    screen().parts().longPressRecording.recordingFolder = QDir(homeDir()).filePath("blocker/videos").toStdString();
    screen().parts().longPressRecording.shutterLongPressWithGesture(GestureState::began);
    frame();
    runMainQueue();
    frame(); // the set-up fails
    runMainQueue();
    for (int i = 0; i < 3; ++i)
        frame();
    runMainQueue();
    VideoRecordUI* indicator = screen().parts().longPressRecording.indicatorView();
    ASSERT_TRUE(indicator);
    EXPECT_EQ(alpha(indicator), 0);
    EXPECT_EQ(toasts("Recording failed"), 1);
    screen().parts().longPressRecording.shutterLongPressWithGesture(GestureState::ended);
    frame();
    runMainQueue();
    EXPECT_TRUE(saved_->empty());

    // The next hold, once the folder can be made, records and shows its indicator.
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    hold(2);
    runMainQueue();
    EXPECT_EQ(alpha(indicator), 1);
    screen().parts().longPressRecording.shutterLongPressWithGesture(GestureState::ended);
    frame();
    ASSERT_TRUE(waitSaved());
    EXPECT_TRUE(saved_->back().saved);
    EXPECT_EQ(toasts("Recording failed"), 1);

    // The library refuses the movie: the same toast.
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, PermissionStatus::denied);
    hold(2);
    screen().parts().longPressRecording.shutterLongPressWithGesture(GestureState::ended);
    frame();
    ASSERT_TRUE(waitSaved(2));
    EXPECT_FALSE(saved_->back().saved);
    runMainQueue();
    EXPECT_EQ(toasts("Recording failed"), 2);
}

TEST_F(LongPressTest, TheThumbnailTurnsWithTheDeviceAndEachShowingHidesThreeSecondsLater)
{
    loadQuiet();
    // A photo's thumbnail, as the photo path may show one.
    auto* photoThumbnail = new QLabel(screen().outlets().mainView);
    screen().parts().outlets.savedThumImageView = photoThumbnail;
    const gpu::Image wide = gpu::Image::solid(gpu::Color{1, 0, 0, 1}, {200, 100});
    struct Case {
        int deviceOrientation;
        int width, height; // shown
        bool logged;
    };
    // 1 -> 6 and 2 -> 8 turn a quarter, 3 -> 3 a half, 4 -> 1 and the others leave it.
    for (const Case c : {Case{1, 100, 200, true}, Case{2, 100, 200, true}, Case{3, 200, 100, true}, Case{4, 200, 100, true},
                         Case{5, 200, 100, false}, Case{0, 200, 100, false}}) {
        log.clear();
        setAlpha(photoThumbnail, 1);
        screen().parts().session.deviceOrientation = c.deviceOrientation;
        screen().parts().longPressRecording.presentSavedVideoThumbnail(wide);
        runMainQueue();
        ASSERT_TRUE(screen().parts().longPressRecording.saveVideoThum);
        EXPECT_EQ(screen().parts().longPressRecording.saveVideoThum->image().width(), c.width) << c.deviceOrientation;
        EXPECT_EQ(screen().parts().longPressRecording.saveVideoThum->image().height(), c.height) << c.deviceOrientation;
        EXPECT_EQ(log.contains("self.deviceOrientation!! " + std::to_string(c.deviceOrientation)), c.logged);
        EXPECT_EQ(alpha(photoThumbnail), 0) << "the photo thumbnail makes way";
    }
    EXPECT_EQ(LongPressRecording::thumbnailOrientation(2), 8);
    EXPECT_EQ(LongPressRecording::thumbnailOrientation(1), 6);
    EXPECT_FALSE(LongPressRecording::thumbnailOrientation(5));
    advance(3.0);

    // A second showing within 3 s replaces the picture; the first one's hide still comes.
    screen().parts().session.deviceOrientation = 4;
    screen().parts().longPressRecording.presentSavedVideoThumbnail(wide);
    runMainQueue();
    advance(2.0);
    const gpu::Image tall = gpu::Image::solid(gpu::Color{0, 0, 1, 1}, {50, 120});
    screen().parts().longPressRecording.presentSavedVideoThumbnail(tall);
    runMainQueue();
    EXPECT_EQ(screen().parts().longPressRecording.saveVideoThum->image().height(), 120);
    EXPECT_EQ(alpha(screen().parts().longPressRecording.saveVideoThum), 1);
    advance(1.0);
    EXPECT_EQ(alpha(screen().parts().longPressRecording.saveVideoThum), 0) << "hidden 3 s after the first showing";
    advance(2.5);
    EXPECT_EQ(alpha(screen().parts().longPressRecording.saveVideoThum), 0);
    EXPECT_EQ(screen().parts().longPressRecording.saveVideoThum->image().height(), 120) << "it keeps its picture";
}

TEST_F(LongPressTest, ATapOnTheThumbnailPausesTheCameraAndOpensTheVideoEditorOnTheRecording)
{
    show();
    runMainQueue();
    advance(0.5);
    ASSERT_TRUE(screen().videoCamera);
    ASSERT_TRUE(pumpUntil([&] { return screen().videoCamera->isRunning(); }));
    screen().parts().longPressRecording.videoOutputURL = recordingPath();
    screen().parts().longPressRecording.presentSavedVideoThumbnail(gpu::Image::solid(gpu::Color{0, 1, 0, 1}, {200, 150}));
    runMainQueue();
    gpu::ImageView* thumbnail = screen().parts().longPressRecording.saveVideoThum;
    ASSERT_TRUE(thumbnail);
    ASSERT_TRUE(pumpUntil([&] { return !thumbnail->displayedImage().isNull(); }));
    // Painted green inside a light border.
    const QImage painted = paintedWindow(&window());
    const QRect at = inWindow(thumbnail);
    const QColor centre = painted.pixelColor(at.center());
    EXPECT_GT(centre.green(), 200);
    EXPECT_LT(centre.red(), 60);
    const QColor edge = painted.pixelColor(at.center().x(), at.top());
    EXPECT_NEAR(edge.red(), 128, 16) << "the white border at half alpha over the green";
    EXPECT_GT(edge.green(), 240);

    std::vector<std::string> posted;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        "KiploEditView_Photo_DidDisappear", [&](const Notification& n) { posted.push_back(n.name); });
    click(&window(), at.center());
    Navigator* navigator = Navigator::main();
    ASSERT_TRUE(navigator);
    ASSERT_TRUE(pumpUntil([&] { return navigator->presentedCount() >= 1; }));
    QWidget* host = navigator->presentedScreens().front();
    auto* editor = host->findChild<VRX_Video*>();
    ASSERT_TRUE(editor) << "the video editor";
    EXPECT_EQ(navigator->nameOf(host), "KiploEditView_Photo");
    EXPECT_TRUE(screen().parts().session.volumeShutterBlock);
    EXPECT_TRUE(pumpUntil([&] { return !screen().videoCamera->isRunning(); }));
    // A frame on its way at the pause may draw once more; the stopped camera's preview is clear.
    EXPECT_TRUE(pumpUntil([&] { return screen().filterView->image().isEmpty(); })) << "the preview cleared";
    // The recording is read off the interface thread; one it cannot read brings the movie picker,
    // cancelled here.
    EXPECT_TRUE(pumpUntil([&] { return !editor->isReadingVideo(); }));
    runMainQueue();
    if (auto* movies = qobject_cast<VideoEditor_VideoSelector_New*>(navigator->topScreen()))
        movies->didCancel();
    ASSERT_TRUE(pumpUntil([&] { return navigator->presentedCount() == 1; }));

    // Closing it resumes the camera.
    editor->closeButton()->click();
    runMainQueue();
    EXPECT_TRUE(pumpUntil([&] { return posted.size() == 1; }));
    EXPECT_EQ(posted, std::vector<std::string>{"KiploEditView_Photo_DidDisappear"});
    EXPECT_TRUE(pumpUntil([&] {
        advance(0.1);
        return screen().videoCamera && screen().videoCamera->isRunning();
    }));

    // Once hidden, a tap there opens nothing.
    advance(3.0);
    EXPECT_EQ(alpha(thumbnail), 0);
    click(&window(), at.center());
    EXPECT_EQ(navigator->presentedCount(), 0);
}
