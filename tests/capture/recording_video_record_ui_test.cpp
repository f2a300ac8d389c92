// The recording indicator on the main-queue clock: its count as minutes and seconds, a second
// blink that does not restart it, a stop and a new start from 00:00, calls from the frame queue,
// and the painted time box; the recorder's track rotation by the camera orientation.
#include "capture/VideoRecordingSave.h"
#include "capture/screens/VideoRecordUI.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "ui/util/ViewAlpha.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <cmath>
#include <thread>

#include "PaintedWindow.h"
#include "TestSupport.h"

using namespace kiplo;
using kiplo::testing::advance;
using kiplo::testing::runMainQueue;

namespace {

std::pair<QString, QString> shownTime(const VideoRecordUI& ui)
{
    return {ui.minutesLabel()->text(), ui.secondsLabel()->text()};
}

using Time = std::pair<QString, QString>;

} // namespace

TEST(VideoRecordUITest, CountsMinutesAndSecondsFromTheFirstBlink)
{
    const auto scheduler = kiplo::testing::useManualScheduler();
    VideoRecordUI ui;
    EXPECT_EQ(alpha(&ui), 0) << "hidden until a recording shows it";
    // The frame loop calls from its frame queue; the change comes on the main queue.
    std::thread([&ui] { ui.blinkDot(); }).join();
    EXPECT_EQ(alpha(&ui), 0);
    runMainQueue();
    EXPECT_EQ(alpha(&ui), 1);
    EXPECT_TRUE(ui.isCounting());
    EXPECT_EQ(shownTime(ui), Time("00", "00"));
    advance(75);
    EXPECT_EQ(shownTime(ui), Time("01", "15"));
    // Every frame blinks again; that changes nothing.
    ui.blinkDot();
    runMainQueue();
    advance(1);
    EXPECT_EQ(shownTime(ui), Time("01", "16"));
    advance(3600 - 76);
    EXPECT_EQ(shownTime(ui), Time("60", "00"));
}

TEST(VideoRecordUITest, AStoppedIndicatorStartsAgainFromZero)
{
    const auto scheduler = kiplo::testing::useManualScheduler();
    VideoRecordUI ui;
    ui.blinkDot();
    runMainQueue();
    advance(12);
    EXPECT_EQ(shownTime(ui), Time("00", "12"));
    ui.stopTimer();
    runMainQueue();
    EXPECT_EQ(alpha(&ui), 0);
    EXPECT_FALSE(ui.isCounting());
    advance(5);
    EXPECT_EQ(shownTime(ui), Time("00", "12")) << "no count while stopped";
    ui.blinkDot();
    runMainQueue();
    EXPECT_EQ(shownTime(ui), Time("00", "00"));
    advance(3);
    EXPECT_EQ(shownTime(ui), Time("00", "03"));
}

TEST(VideoRecordUITest, TheTimeBoxIsPaintedRedBelowTheTopWithTheDotBesideIt)
{
    QWidget screen;
    screen.setAutoFillBackground(true);
    QPalette palette = screen.palette();
    palette.setColor(QPalette::Window, Qt::white);
    screen.setPalette(palette);
    auto* ui = new VideoRecordUI(&screen);
    ui->setGeometry(0, 0, 300, 200);
    ASSERT_TRUE(kiplo::testing::showWindow(&screen, QSize(300, 200)));
    EXPECT_EQ(ui->timeLabelContainer()->geometry(), QRect(115, 10, 70, 26));
    EXPECT_EQ(ui->blinkingDot()->geometry(), QRect(195, 18, 10, 10));
    // Hidden: nothing painted over the white screen.
    EXPECT_GT(kiplo::testing::meanColor(kiplo::testing::paintedWindow(&screen), QRect(118, 12, 6, 6)).luma(), 250);
    ui->blinkDot();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return ui->backgroundColor().alphaF() == 1; }));
    const QImage painted = kiplo::testing::paintedWindow(&screen);
    const auto box = kiplo::testing::meanColor(painted, QRect(118, 12, 6, 6));
    EXPECT_NEAR(box.r, 0xE2, 3);
    EXPECT_NEAR(box.g, 0x09, 3);
    EXPECT_NEAR(box.b, 0x13, 3);
    // The background is black while the recording is prepared, clear once frames are written.
    EXPECT_LT(kiplo::testing::meanColor(painted, QRect(20, 100, 10, 10)).luma(), 5);
    ui->fadeOut();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return ui->backgroundColor().alphaF() == 0; }));
    EXPECT_GT(kiplo::testing::meanColor(kiplo::testing::paintedWindow(&screen), QRect(20, 100, 10, 10)).luma(), 250);
}

TEST(RecordingTransformTest, TheCameraOrientationTurnsTheTrackWithItsLine)
{
    struct Case {
        int orientation;
        std::optional<int> degrees; // none: the transform is left as it was
        const char* line;
    };
    const Case cases[] = {
        {1, 90, "updateTransformForCurrentOrientation portrait"},
        {2, 270, "updateTransformForCurrentOrientation portraitUpsideDown"},
        {3, 180, "updateTransformForCurrentOrientation landscapeRight"},
        {4, 0, "updateTransformForCurrentOrientation landscapeLeft"},
        {0, std::nullopt, nullptr},
        {5, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        kiplo::testing::LogCapture log;
        // A transform that no row gives, to see whether it is kept.
        media::TrackTransform transform{0.5, 0, 0, 0.5, 3, 4};
        const media::TrackTransform before = transform;
        capture::updateTransformForCurrentOrientation(transform, c.orientation);
        if (!c.degrees) {
            EXPECT_EQ(transform, before);
            EXPECT_TRUE(log.lines().empty());
            continue;
        }
        EXPECT_EQ(transform.rotationDegrees(), *c.degrees);
        EXPECT_NEAR(std::hypot(transform.a, transform.b), 1.0, 1e-9) << "a pure rotation";
        EXPECT_EQ(transform.tx, 0);
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
    }
}
