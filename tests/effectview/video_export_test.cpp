// The older video editor's export: the digits and sizes it works with, the overlay's layout and
// states, the file it writes (H.264 and AAC at the size playback shows, every picture through
// the panels), what the host gets on success, failure, cancel and close, and two exports in a row.
#include "effects/frame/FrameMakerView.h"
#include "effectview/video/KiploRND_VideoEditor.h"
#include "effectview/video/KiploRND_VideoProcessor.h"
#include "effectview/video/VideoExportProgressView.h"
#include "media/video/Exporter.h"
#include "media/video/VideoReader.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/ui/ApplicationLifecycle.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/util/ViewAlpha.h"

#include "MovieTestSupport.h"
#include "effectview_editor_test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

namespace kiplo {
namespace {

using namespace kiplo::testing;

TEST(VideoExportText, DigitsOnlyJoinsEveryRunOfDigitsAndTheLabelAddsAPercentSign)
{
    // The input "2 of 3: 45%" gives "2345", so the digits are joined and not picked by position.
    // Text handed to the overlay therefore has to carry a single number; "45% completed" is such a
    // text and comes out as "45".
    const std::pair<const char*, const char*> cases[] = {
        {"45% completed", "45"}, {"", ""}, {"abc", ""}, {"2 of 3: 45%", "2345"}, {"100", "100"},
    };
    for (const auto& [text, digits] : cases)
        EXPECT_EQ(digitsOnly(QString::fromUtf8(text)), QString::fromUtf8(digits)) << text;

    // The percentage is cut and not rounded: 0.999 gives 99, so "100% completed" waits for a full
    // 1. Finite values outside 0 to 1 are clamped, 1.5 to 100 and -0.2 to 0. Infinity does not go
    // the way of 1.5: like NAN it reads as 0.
    const std::pair<double, const char*> fractions[] = {
        {0.456, "45% completed"}, {0.999, "99% completed"}, {1, "100% completed"}, {1.5, "100% completed"},
        {-0.2, "0% completed"},   {NAN, "0% completed"},    {INFINITY, "0% completed"},
    };
    for (const auto& [fraction, text] : fractions)
        EXPECT_EQ(KiploRND_VideoEditor::describeProgress(fraction), QString::fromUtf8(text)) << fraction;

    VideoExportProgressView overlay;
    EXPECT_EQ(overlay.progressLabel()->text(), "0%");
    LogCapture logs;
    // An empty text still gets its percent sign and replaces the "0%" the label starts with, so
    // the label shows whatever it is handed plus the sign.
    overlay.updateProgress("");
    EXPECT_EQ(overlay.progressLabel()->text(), "%");
    overlay.updateProgress("45");
    EXPECT_EQ(overlay.progressLabel()->text(), "45%");
    EXPECT_TRUE(logs.contains("updateProgress : 45"));
}

TEST(VideoExportText, TheEncodedSizeIsWholeEvenAndWithinTheLimits)
{
    // An empty optional means the size is refused. The sizes that pass are cut to whole numbers
    // and then down to even ones: 1920.7 becomes 1920, and 569 becomes 568.
    struct Case {
        double w, h;
        std::optional<QSize> size;
    };
    // The limits on a side are 16 and 8192, both allowed. 15.9 is cut to 15 and refused, not
    // rounded up to 16. 8193 is refused too, although evening it down would give 8192, so the
    // upper limit applies before that step. NAN has to end as a refusal and not as some number.
    const Case cases[] = {
        {1920.7, 1080.2, QSize(1920, 1080)}, {320, 569, QSize(320, 568)}, {1081, 607, QSize(1080, 606)},
        {0, 0, std::nullopt},                {15.9, 100, std::nullopt},   {16, 16, QSize(16, 16)},
        {8192, 100, QSize(8192, 100)},       {8193, 100, std::nullopt},   {NAN, 100, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KiploRND_VideoEditor::exportSize(c.w, c.h), c.size) << c.w << " x " << c.h;
}

class VideoExportTest : public VideoEditorTest {
protected:
    // Waits until the running export has ended and the editor has taken its outcome.
    bool exportEnds(KiploRND_VideoEditor& editor)
    {
        // Returns false when 60 seconds pass without an end, which is why the callers wrap it in
        // ASSERT_TRUE: the checks after it make no sense on a running export.
        return pumpUntil(
            [&] {
                // The outcome is delivered through the main queue, so each poll has to drain it;
                // otherwise the editor would go on counting as exporting until the time runs out.
                runMainQueue();
                // Both sides are asked: the editor must have left its exporting state, and the
                // exporter, if there is one, must have stopped as well. After a cancel the first
                // alone can be true while the second is not yet.
                return !editor.isExporting() && (!editor.exporter() || editor.exporter()->status() != media::ExportStatus::Exporting);
            },
            std::chrono::seconds(60));
    }
    static media::VideoInfo infoOf(const QString& file)
    {
        media::VideoReader reader;
        // A failed open is recorded but does not stop the test, since ASSERT cannot be used in a
        // function that returns a value. The info returned is then that of a reader that opened
        // nothing.
        EXPECT_TRUE(reader.open(file.toStdString())) << reader.error();
        return reader.info();
    }
    static int framesIn(const QString& file)
    {
        media::VideoReader reader;
        reader.open(file.toStdString());
        int n = 0;
        // Reads to the end and counts what really comes out, so the result does not rest on a
        // length stated in the file's header.
        while (reader.nextFrame())
            ++n;
        return n;
    }
};

TEST_F(VideoExportTest, TheOverlayCoversTheEditorInvisibleUntilAnExportAndLaysOutItsLabelAndButton)
{
    // An editor without a clip: the overlay must be there, laid out and out of the way before
    // anything is loaded.
    KiploRND_VideoEditor& editor = open(nullptr);
    VideoExportProgressView* overlay = editor.videoExportProgressView();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 844, 390));
    EXPECT_EQ(alpha(overlay), 0);
    EXPECT_FALSE(overlay->takesInput());
    const QRect label = overlay->progressLabel()->geometry();
    // The label is centred across, 844 / 2 = 422, and sits 20 above the middle, 390 / 2 - 20 =
    // 175. One pixel of slack covers the rounding in QRect::center().
    EXPECT_NEAR(label.center().x(), 422, 1);
    EXPECT_NEAR(label.center().y(), 175, 1);
    // Centred as well: (844 - 120) / 2 = 362. QRect::bottom() is the last row inside the label, so
    // 1 is added to reach the row below it before the gap of 10.
    EXPECT_EQ(overlay->cancelButton()->geometry(), QRect(362, label.bottom() + 1 + 10, 120, 50));

    LogCapture logs;
    editor.exportVideo(); // no video yet
    EXPECT_TRUE(logs.contains("exportVideo: no video is loaded"));
    EXPECT_FALSE(editor.isExporting());
    EXPECT_FALSE(overlay->takesInput());
    overlay->cancelButtonTapped(); // nothing running: only hidden
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(VideoExportTest, ASmallClipFramedTallExportsAsH264WithStereoAacThroughThePanels)
{
    const Asset clip = writeClip("sound.mov", 320, 240, 12, 10, {.sound = true});
    KiploRND_VideoEditor& editor = open(clip);
    editor.frameBtnTapped();
    // 9:16 keeps the width of 320 and asks for a height of 320 * 16 / 9 = 568.9, a size that is
    // neither whole nor even, so the export has to trim it.
    editor.frameMakerView()->selectOption(0); // 9:16
    // The new render size is in place once the editor has rebuilt, and stepping the player is what
    // gets it there. Ten steps are the limit; if no rebuild came by then, the size checks below
    // fail.
    for (int i = 0; i < 10 && editor.rebuildCount() == 0; ++i)
        step(*editor.player(), 0.1);
    ASSERT_EQ(editor.currentRenderSize().width, 320);
    ASSERT_NEAR(editor.currentRenderSize().height, 568.9, 0.1);

    LogCapture logs;
    editor.exportVideo();
    ASSERT_TRUE(editor.isExporting());
    EXPECT_TRUE(editor.effectHandler().isExportMode);
    EXPECT_EQ(editor.player()->rate.value(), 0);
    EXPECT_EQ(alpha(editor.videoExportProgressView()), 1);
    EXPECT_TRUE(editor.videoExportProgressView()->takesInput());
    // The size playback uses, 320 x 568.9, has become 320 x 568: the fraction is dropped, and 568
    // is already even.
    EXPECT_TRUE(logs.contains("videoComposition2?.renderSize : (320.0, 568.0)"));
    // Becoming active and a tap on the video are both tried here, as either could set the player
    // going again under the running export.
    NotificationCenter::defaultCenter().post(kDidBecomeActiveNotification);
    editor.videoViewTapped();
    EXPECT_EQ(editor.player()->rate.value(), 0) << "paused while exporting, even on becoming active";
    // A second call during an export must not start another or disturb the first. The log line
    // shows it was turned away, and the single saved file and single "saveVideo" call below
    // confirm it.
    editor.exportVideo();
    EXPECT_TRUE(logs.contains("an export is running; this one is ignored"));

    ASSERT_TRUE(exportEnds(editor));
    EXPECT_FALSE(editor.effectHandler().isExportMode);
    EXPECT_FALSE(editor.videoExportProgressView()->isVisible());
    // Stops the test here if nothing was saved, because the next line takes the first entry.
    ASSERT_EQ(host_.saved.size(), 1u);
    const QString file = host_.saved[0];
    EXPECT_EQ(file, editor.exportFile());
    EXPECT_EQ(QFileInfo(file).dir(), QDir(Paths::temporary()));
    // The name is 36 characters of capital hex digits and dashes, the form of a UUID, which keeps
    // the names of separate exports apart.
    EXPECT_TRUE(QFileInfo(file).fileName().contains(QRegularExpression("^[0-9A-F-]{36}\\.mp4$")));
    EXPECT_TRUE(logs.contains("compleation error : nil"));
    EXPECT_TRUE(logs.contains("outputURL : file://"));
    EXPECT_TRUE(logs.contains("updateProgress : 100"));
    EXPECT_EQ(editor.videoExportProgressView()->progressLabel()->text(), "100%");

    const media::VideoInfo info = infoOf(file);
    EXPECT_EQ(info.codecName, "h264");
    EXPECT_EQ(info.displaySize, (media::VideoSize{320, 568}));
    EXPECT_EQ(info.rotation, 0);
    EXPECT_TRUE(info.hasAudio);
    EXPECT_EQ(info.audioCodecName, "aac");
    EXPECT_EQ(info.audioSampleRate, 44100);
    EXPECT_EQ(info.audioChannels, 2);
    // As many pictures come out as writeClip put in: none dropped at the end, none doubled.
    EXPECT_EQ(framesIn(file), 12);
    // Through the chain: the white frame above and below the picture.
    media::VideoReader reader;
    ASSERT_TRUE(reader.open(file.toStdString()));
    const auto first = reader.nextFrame();
    ASSERT_TRUE(first);
    // Row 4, column 160, at four bytes a pixel: the middle of the 320 wide picture. The 240 high
    // clip leaves (568 - 240) / 2 = 164 rows of frame above it, so row 4 lies well inside the
    // white.
    const uint8_t* top = first->buffer.row(4) + 4 * 160;
    // The limit is 230 and not 255 because lossy encoding and the colour conversion can shift a
    // pure white a little.
    EXPECT_GT(top[0], 230);
    EXPECT_GT(top[1], 230);
    EXPECT_EQ(std::count(host_.calls.begin(), host_.calls.end(), "saveVideo"), 1);
}

TEST_F(VideoExportTest, ARotatedSourceExportsUprightAndASilentOneWithoutSound)
{
    // The clip is stored as 320 x 240 with a quarter turn noted beside it, so playback shows it as
    // 240 x 320.
    const Asset clip = writeClip("turned.mov", 320, 240, 6, 10, {.rotation = M_PI / 2});
    KiploRND_VideoEditor& editor = open(clip);
    editor.exportVideo();
    ASSERT_TRUE(exportEnds(editor));
    ASSERT_EQ(host_.saved.size(), 1u);
    const media::VideoInfo info = infoOf(host_.saved[0]);
    EXPECT_EQ(info.displaySize, (media::VideoSize{240, 320})) << "the size playback shows";
    // The turn is now in the pixels themselves. If the file also kept the rotation, players would
    // turn the picture a second time.
    EXPECT_EQ(info.rotation, 0);
    EXPECT_FALSE(info.hasAudio) << "no sound in, none out";
}

TEST_F(VideoExportTest, AFailedExportShowsWhyAndLeavesNoFileAndTellsTheHostNothing)
{
    const Asset clip = writeClip("gone.mov", 160, 120, 6);
    KiploRND_VideoEditor& editor = open(clip);
    // Removed after the editor has opened it, so the failure comes up in the export and not in
    // loading. If the removal failed, the rest would test an ordinary export, hence the ASSERT.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(clip->path()))); // the source has gone
    LogCapture logs;
    editor.exportVideo();
    ASSERT_TRUE(exportEnds(editor));
    EXPECT_TRUE(host_.saved.empty());
    EXPECT_FALSE(QFile::exists(editor.exportFile()));
    EXPECT_FALSE(editor.videoExportProgressView()->isVisible());
    EXPECT_FALSE(editor.effectHandler().isExportMode);
    const auto alerts = editor.findChildren<AlertOverlay*>();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0]->title(), "Save failed");
    EXPECT_FALSE(alerts[0]->message().isEmpty());
    EXPECT_TRUE(alerts[0]->button("OK"));
    EXPECT_TRUE(logs.contains("compleation error : "));
    // Needed beside the check above: the line logged on success starts with the same words and
    // ends in "nil", so the first check alone would pass for both.
    EXPECT_FALSE(logs.contains("compleation error : nil"));
}

TEST_F(VideoExportTest, CancelHidesAtOnceAndEvenASuccessLandingFirstReachesNobody)
{
    const Asset clip = writeClip("cancel.mov", 160, 120, 6);
    KiploRND_VideoEditor& editor = open(clip);
    editor.exportVideo();
    // The export finishes on its thread while the main queue stands: its outcome waits there.
    QElapsedTimer waited;
    waited.start();
    // Polls the exporter directly and does not run the main queue. Using exportEnds here would
    // deliver the outcome and lose the moment this test is about: finished, but not yet told to
    // the editor.
    while (editor.exporter()->status() != media::ExportStatus::Completed && waited.elapsed() < 60000)
        QThread::msleep(5);
    ASSERT_EQ(editor.exporter()->status(), media::ExportStatus::Completed);
    // Taken before the cancel, so that the check below looks at this export's file whatever the
    // editor holds afterwards.
    const QString file = editor.exportFile();
    editor.videoExportProgressView()->cancelButtonTapped(); // through the current editor
    EXPECT_FALSE(editor.videoExportProgressView()->isVisible()) << "at once";
    EXPECT_FALSE(editor.effectHandler().isExportMode);
    EXPECT_FALSE(editor.isExporting());
    // The condition is never true, so this simply lets events run for 50 ms. The queue is then
    // drained, which delivers the waiting success; it must neither reach the host nor leave its
    // file behind.
    pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    runMainQueue();
    EXPECT_TRUE(host_.saved.empty());
    EXPECT_FALSE(QFile::exists(file));

    // A second export after it runs as any other.
    editor.exportVideo();
    ASSERT_TRUE(exportEnds(editor));
    EXPECT_EQ(host_.saved.size(), 1u);
}

TEST_F(VideoExportTest, TwoExportsInARowWriteTwoFilesBothKeptForTheHost)
{
    const Asset clip = writeClip("twice.mov", 160, 120, 6);
    KiploRND_VideoEditor& editor = open(clip);
    editor.exportVideo();
    ASSERT_TRUE(exportEnds(editor));
    editor.exportVideo();
    ASSERT_TRUE(exportEnds(editor));
    ASSERT_EQ(host_.saved.size(), 2u);
    // With a shared name the second export would write over the file the host was given first.
    EXPECT_NE(host_.saved[0], host_.saved[1]);
    EXPECT_TRUE(QFile::exists(host_.saved[0])) << "the first intact for the host";
    EXPECT_TRUE(QFile::exists(host_.saved[1]));
}

TEST_F(VideoExportTest, ClosingWhileExportingCancelsItAndTheHostHearsNothingOfIt)
{
    // 40 pictures, more than in the other clips, to give the close a running export to interrupt.
    const Asset clip = writeClip("closing.mov", 320, 240, 40);
    KiploRND_VideoEditor& editor = open(clip);
    editor.exportVideo();
    // Copied now because the editor is gone after the wait below, and the reference to it must not
    // be used from then on.
    const QString file = editor.exportFile();
    editor.closeButtonAction();
    ASSERT_TRUE(pumpUntil([&] { return !host_.videoEditor; }));
    // Keeps draining the main queue for 300 ms, so that an outcome arriving after the close has
    // its chance to show up wrongly at the host.
    pumpUntil(
        [&] {
            runMainQueue();
            return false;
        },
        std::chrono::milliseconds(300));
    EXPECT_TRUE(host_.saved.empty());
    EXPECT_EQ(host_.calls, std::vector<std::string>{"editorClosed"});
    // Polled and not checked once, as the file need not have been removed by the time the editor
    // is gone.
    EXPECT_TRUE(pumpUntil([&] { return !QFile::exists(file); }));
}

TEST_F(VideoExportTest, WithoutAHostTheFinishedFileGoesAtClose)
{
    const Asset clip = writeClip("alone.mov", 160, 120, 6);
    KiploRND_VideoEditor& editor = open(clip);
    // With no delegate nobody takes the finished file over. It stays on disk while the editor is
    // open, and closing removes it.
    editor.delegate = nullptr;
    editor.exportVideo();
    ASSERT_TRUE(exportEnds(editor));
    const QString file = editor.exportFile();
    EXPECT_TRUE(QFile::exists(file));
    editor.closeButtonAction();
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
} // namespace kiplo
