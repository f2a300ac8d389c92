// The recorded-video player screen over the main window: real clicks on its buttons, the painted
// window, the time label on the manual clock, the loop at the end and the volume-key flag.
#include "camera/ViewController.h"
#include "camera/recording/RecordVideoViewController.h"
#include "media/video/VideoWriter.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/MainWindow.h"
#include "ui/controls/PlayerLayerView.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/controls/ShareSheet.h"

#include "PaintedWindow.h"
#include "TestSupport.h"

#include <QDir>
#include <QPointer>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace kiplo {
namespace {

using kiplo::testing::advance;
using kiplo::testing::meanColor;
using kiplo::testing::pumpUntil;
using kiplo::testing::runMainQueue;

// The text drops fractions and never rounds up: 59.99 gives 00:59 and 75.9 gives 01:15. Minutes do
// not roll over into hours, so 3600 reads 60:00, and 6000.5 needs three digits, 100:00.
TEST(RecordVideoTimeText, MinutesAndSecondsOfWholeSeconds)
{
    const std::pair<double, const char*> cases[] = {
        {0, "00:00"}, {59.99, "00:59"}, {75.9, "01:15"}, {3600, "60:00"}, {6000.5, "100:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(RecordVideoViewController::timeText(seconds), QString(text)) << seconds;
    // A time that is not finite has no whole seconds, so the result must test false and not hold
    // some made-up text.
    for (double odd : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(RecordVideoViewController::timeText(odd));
}

// A movie of `seconds` at 10 frames per second, 320 × 240, solid green.
std::string greenMovie(const QString& name, int seconds)
{
    const std::string path = QDir(kiplo::testing::homeDir()).filePath(name).toStdString();
    media::VideoWriter writer(path, media::ContainerType::QuickTimeMovie);
    media::VideoSettings settings;
    settings.width = 320;
    settings.height = 240;
    settings.frameRate = 10;
    // EXPECT and not ASSERT in this helper: a fatal assertion returns without a value, which a
    // function returning a string cannot do.
    EXPECT_TRUE(writer.setVideoSettings(settings));
    EXPECT_TRUE(writer.startWriting());
    writer.startSession(media::MediaTime::zero());
    // One buffer serves for every frame, since the picture never changes and only the time stamps
    // do.
    gpu::PixelBuffer frame(320, 240, gpu::PixelFormat::BGRA8);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            // Four bytes to a pixel in the order blue, green, red, alpha. The address starts from
            // row(y), so it holds even if rows are padded.
            uint8_t* p = frame.row(y) + 4 * x;
            p[0] = 20, p[1] = 220, p[2] = 20, p[3] = 255;
        }
    // Frame i is stamped i/10 s: a 2-second movie has 20 frames, stamped 0 to 1.9.
    for (int i = 0; i < seconds * 10; ++i)
        EXPECT_TRUE(writer.appendVideo(frame, media::MediaTime(i, 10)));
    // Waits for the file to be complete, so a caller can open the returned path at once.
    EXPECT_TRUE(writer.finishWritingAndWait()) << writer.error();
    return path;
}

// Gives each test a camera screen registered as the shared instance, whose volume-key flag the
// player switches, and a window with an empty root screen to present the player over. The clock is
// manual: playback moves on when a test calls advance.
class RecordVideoScreenTest : public ::testing::Test {
protected:
    RecordVideoScreenTest()
    {
        // Set before a test creates its player, and taken back in the destructor so that later
        // tests in the process do not inherit it.
        setenv("KIPLO_AUDIO_OUTPUT", "none", 1);
        kiplo::testing::useManualScheduler();
        ViewController::setInstance(&camera_);
        window_.setRootScreen(new QWidget);
    }
    ~RecordVideoScreenTest() override
    {
        // The destructor's body runs before the members go, so the shared pointer is cleared while
        // camera_ still exists.
        ViewController::setInstance(nullptr);
        unsetenv("KIPLO_AUDIO_OUTPUT");
    }

    // Presents the player on `url` (none: without a video) in the shown window.
    RecordVideoViewController* present(std::optional<QString> url)
    {
        EXPECT_TRUE(kiplo::testing::showWindow(&window_, QSize(844, 390)));
        auto* screen = new RecordVideoViewController;
        // The movie is set before presenting, because the screen starts playing it once it
        // appears.
        screen->videoURL = std::move(url);
        window_.navigator().present(screen, "RecordVideoViewController");
        return screen;
    }
    // Clicks a button as a person does, in the window's coordinates.
    void click(QWidget* button)
    {
        kiplo::testing::click(&window_, button->mapTo(&window_, button->rect().center()));
        // Runs what the click queued on the main queue, so a test can check the outcome right
        // after this returns.
        runMainQueue();
    }
    // Waits until the screen's playback runs (the player's observers are told at its start).
    static void waitUntilPlaying(RecordVideoViewController& screen)
    {
        bool started = false;
        // The interval of 60 s is far longer than these movies, so the call awaited here is the
        // one at the start, not a periodic one.
        const auto token = screen.player->addPeriodicTimeObserver(media::MediaTime(60, 1), [&](media::MediaTime) {
            started = true;
        });
        EXPECT_TRUE(pumpUntil([&] { return started; }));
        // The observer refers to the local flag and must be gone before this function returns.
        screen.player->removeTimeObserver(token);
    }
    // Runs playback for `seconds`, a tenth at a time, each step once the pictures are decoded.
    static void play(RecordVideoViewController& screen, double seconds)
    {
        // Rounded to whole steps, so a floating-point error cannot drop one: 1.2 s makes 12 steps.
        for (int i = 0; i < int(std::lround(seconds * 10)); ++i) {
            const double until = screen.player->currentTime().seconds() + 0.1;
            const double end = screen.player->currentItem()->duration().seconds();
            // The target is capped at the movie's end, beyond which nothing can be buffered. At
            // 0.95 s of a 1-second movie it waits for 1.0, not 1.05.
            pumpUntil([&] { return screen.player->bufferedUntil().seconds() >= std::min(until, end); });
            advance(0.1);
        }
    }

    // Declared before window_, so it is destroyed after it.
    ViewController camera_;
    MainWindow window_;
};

TEST_F(RecordVideoScreenTest, ShowsTheMovieWithItsControlsAndCountsTheTime)
{
    auto* screen = present(QString::fromStdString(greenMovie("take.mov", 2)));
    EXPECT_FALSE(camera_.volumeTouchEnable) << "the volume keys are the player's while it is shown";
    EXPECT_TRUE(screen->isPlayPauseSelected()) << "playing once it appeared";
    EXPECT_EQ(screen->player->rate.value(), 1);
    EXPECT_EQ(screen->timeLabel()->text(), "00:00");
    // The layout as the screen places it in 844 × 390.
    EXPECT_EQ(screen->bottomControlView->geometry(), QRect(0, 310, 844, 80));
    EXPECT_EQ(screen->playPauseButton->geometry(), QRect(40, 20, 40, 40));
    EXPECT_EQ(screen->shareButton()->geometry(), QRect(724, 20, 30, 30));
    EXPECT_EQ(screen->closeButton()->geometry(), QRect(774, 20, 34, 34));
    EXPECT_EQ(screen->timeLabel()->geometry(), QRect(744, 20, 60, 40));
    EXPECT_EQ(screen->playPauseButton->style().symbol, "pause.fill");

    waitUntilPlaying(*screen);
    // Stops well short of the 2-second end, so the loop cannot reset the label; 1.2 s reads as
    // 00:01.
    play(*screen, 1.2);
    EXPECT_EQ(screen->timeLabel()->text(), "00:01");
    const QImage shot = kiplo::testing::paintedWindow(&window_);
    // The 4:3 movie fitted into 844 × 390: 520 wide in the middle, black beside it.
    const auto picture = meanColor(shot, QRect(200, 60, 440, 200));
    // The frames were written with green 220 and red plus blue 40; the limits leave room for what
    // encoding and scaling change.
    EXPECT_GT(picture.g, 180);
    EXPECT_LT(picture.r + picture.b, 90);
    // The black strip is (844 - 520) / 2 = 162 wide, so this sample, x from 10 to 149, lies wholly
    // inside it.
    EXPECT_LT(meanColor(shot, QRect(10, 100, 140, 150)).luma(), 3) << "black beside the picture";
    // The bar darkens the picture under it; its label is drawn on it.
    EXPECT_LT(meanColor(shot, QRect(300, 320, 200, 60)).g, picture.g * 0.7);
}

TEST_F(RecordVideoScreenTest, PlayPauseTwiceIsPlayingAgain)
{
    auto* screen = present(QString::fromStdString(greenMovie("take.mov", 2)));
    // A decoded frame shows that the movie has loaded before the first click.
    ASSERT_TRUE(pumpUntil([&] { return screen->player->currentFrame().has_value(); }));
    click(screen->playPauseButton);
    EXPECT_FALSE(screen->isPlayPauseSelected());
    EXPECT_EQ(screen->player->rate.value(), 0);
    // The symbol shows what a click would do next, so it is the opposite of the state: play while
    // paused, pause while playing.
    EXPECT_EQ(screen->playPauseButton->style().symbol, "play.fill");
    click(screen->playPauseButton);
    EXPECT_TRUE(screen->isPlayPauseSelected());
    EXPECT_EQ(screen->player->rate.value(), 1);
}

TEST_F(RecordVideoScreenTest, AtTheEndItStartsAgainFromZero)
{
    auto* screen = present(QString::fromStdString(greenMovie("short.mov", 1)));
    waitUntilPlaying(*screen);
    bool ended = false;
    Cancellable watch = NotificationCenter::defaultCenter().addObserver(media::kPlayerItemDidPlayToEndTime,
                                                                         [&](const Notification&) { ended = true; });
    // Up to 1.5 s for a 1-second movie, left at the step that reports the end, so that the
    // position checked below is that of a fresh restart.
    for (int i = 0; i < 15 && !ended; ++i)
        play(*screen, 0.1);
    ASSERT_TRUE(ended);
    runMainQueue(); // the screen's observer is told on the main queue
    // The restart may fall inside the last 0.1-s step, whose rest then already plays.
    EXPECT_LE(screen->player->currentTime().seconds(), 0.1 + 1e-9);
    EXPECT_EQ(screen->player->rate.value(), 1);
    EXPECT_TRUE(screen->isPlayPauseSelected());
}

TEST_F(RecordVideoScreenTest, WithoutAPlayableFileItIsBlackAtZeroAndCloses)
{
    kiplo::testing::LogCapture log;
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // player opens it.
    std::ofstream(QDir(kiplo::testing::homeDir()).filePath("notes.mov").toStdString()) << "not a movie";
    for (const std::optional<QString>& url :
         {std::optional<QString>(), std::optional<QString>(QDir(kiplo::testing::homeDir()).filePath("missing.mov")),
          std::optional<QString>(QDir(kiplo::testing::homeDir()).filePath("notes.mov"))}) {
        // Each round must log its own failure, not pass on the line of the round before.
        log.clear();
        auto* screen = present(url);
        ASSERT_TRUE(pumpUntil([&] {
            return screen->player->currentItem()->status.value() == media::PlayerItemStatus::failed;
        }));
        // Time passes after the failure to show that the label stays at zero.
        advance(2.0);
        EXPECT_EQ(screen->timeLabel()->text(), "00:00");
        EXPECT_TRUE(log.contains("RecordVideoViewController: cannot play"));
        const QImage shot = kiplo::testing::paintedWindow(&window_);
        EXPECT_LT(meanColor(shot, QRect(100, 60, 640, 200)).luma(), 2);

        click(screen->shareButton());
        EXPECT_TRUE(window_.findChildren<ShareSheet*>().isEmpty()) << "nothing to share";

        // From the second round on this also shows that presenting switches the flag off again, as
        // the last close had put it back on.
        EXPECT_FALSE(camera_.volumeTouchEnable);
        // Becomes null when the screen is deleted, which a plain pointer could not tell.
        QPointer<RecordVideoViewController> closing(screen);
        click(screen->closeButton());
        EXPECT_TRUE(camera_.volumeTouchEnable) << "back on, though nothing played";
        EXPECT_FALSE(window_.navigator().isPresented(screen));
        // Deletion may wait for the event loop, so events are run before the check.
        kiplo::testing::pumpEvents();
        EXPECT_TRUE(closing.isNull());
    }
}

TEST_F(RecordVideoScreenTest, ShareOffersTheMovieFile)
{
    const QString path = QString::fromStdString(greenMovie("take.mov", 1));
    auto* screen = present(path);
    // Sharing is tried on a movie known to play, unlike the failed files above, for which no sheet
    // opens.
    ASSERT_TRUE(pumpUntil([&] { return screen->player->currentFrame().has_value(); }));
    click(screen->shareButton());
    const auto sheets = window_.findChildren<ShareSheet*>();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0]->item().kind(), ShareItem::Kind::file);
    EXPECT_EQ(sheets[0]->item().path(), path);
    // Dismisses the sheet before the fixture takes down the window it belongs to.
    sheets[0]->reject();
}

} // namespace
} // namespace kiplo
